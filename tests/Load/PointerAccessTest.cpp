/*
 * Compares the dynamic symbols of the model library with the pointer accessors that its registered
 * entity types call for. Symbol names are demangled first, so that expected and found names are
 * both plain C++ text. One test requires the two sets to be equal, and the other that no defined
 * symbol's name starts with one of the internal prefixes. A new registered entity type needs a
 * line in entityTypes, or its accessors count as surplus.
 */
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string_view>

#include <gtest/gtest.h>

#include "Load/LibraryFile.h"

namespace {

using Testing::LibraryFile;

/// The entity types whose registration makes the pointer accessors, with the bases that it names.
constexpr char const* entityTypes[] = {
    "Ip::Nat::Config",
    "Ip::Nat::HwIntfStatus",
    "Ip::Nat::HwNatDynamicConnection",
    "Ip::Nat::HwNatStaticConnection",
    "Ip::Nat::HwNatTwiceConnection",
    "Ip::Nat::HwStatus",
    "Ip::Nat::IntfConfig",
    "Ip::Nat::IntfStatus",
    "Ip::Nat::NatAddrOnlyConnMapping",
    "Ip::Nat::NatTwiceConfig",
    "Ip::Nat::PoolConfig",
    "Ip::Nat::ServiceListConfig",
    "Ip::Nat::Status",
    "Cli::Session::EntityCopyGlobalSessionHandler",
    "Ip::Nat::ConfigCopyHandler",
    "Ip::Nat::NatConfigCopyHandlerDir",
    "Ip::Nat::Sync::AdvertisedConnection",
    "Ip::Nat::Sync::AdvertisedIntfStatus",
    "Ip::Nat::Sync::AdvertisedStatus",
    "Ip::Nat::Sync::Config",
    "Ip::Nat::Sync::RebootInfo",
    "Ip::Nat::Sync::Status",
    "Ip::Nat::Sync::Version",
    "Vesk::Entity",
};

std::string demangled(std::string const& name) {
  // __cxa_demangle() allocates its result with malloc(), hence free() as the deleter. It returns
  // null for a name that is not mangled, such as a C function's, and that name is then used as it
  // stands.
  std::unique_ptr<char, decltype(&std::free)> const text(
      abi::__cxa_demangle(name.c_str(), nullptr, nullptr, nullptr), std::free);
  return text ? text.get() : name;
}

bool isPointerAccessor(std::string const& name) {
  // The type between the two ends is left open, so an accessor for a type outside the list is
  // still caught, as surplus.
  return name.starts_with("Vesk::Ptr<") &&
         (name.ends_with(">::operator*() const") || name.ends_with(">::operator->() const"));
}

TEST(PointerAccess, TheLibraryExportsBothAccessorsOfEachRegisteredEntityTypeAndNoOthers) {
  std::set<std::string> expected;
  for (std::string const type : entityTypes) {
    expected.insert("Vesk::Ptr<" + type + ">::operator*() const");
    expected.insert("Vesk::Ptr<" + type + ">::operator->() const");
  }
  std::set<std::string> exported;
  // symbols() returns a vector that owns its names, so the loop may go on after the temporary
  // LibraryFile is gone.
  for (LibraryFile::Symbol const& symbol : LibraryFile(MODEL_LIBRARY).symbols(SHT_DYNSYM)) {
    std::string const name = demangled(symbol.name);
    // An undefined symbol is one that the library imports, not one that it exports.
    if (symbol.entry.st_shndx == SHN_UNDEF || !isPointerAccessor(name)) continue;
    exported.insert(name);
    EXPECT_EQ(symbol.kind(), STT_FUNC) << name;
    // Weak symbols pass as well as global ones; template instantiations are commonly weak.
    EXPECT_NE(symbol.binding(), STB_LOCAL) << name;
    EXPECT_EQ(symbol.visibility(), STV_DEFAULT) << name;
  }
  // The names are gathered rather than checked one by one, so that a failure shows the full
  // difference.
  std::string missing;
  for (std::string const& name : expected) {
    if (!exported.contains(name)) missing += name + "\n";
  }
  EXPECT_EQ(missing, "");
  std::string surplus;
  for (std::string const& name : exported) {
    if (!expected.contains(name)) surplus += name + "\n";
  }
  EXPECT_EQ(surplus, "");
}

TEST(PointerAccess, WhatMakesTheAccessorsStaysInsideTheLibrary) {
  constexpr char const* internal[] = {"Vesk::forcePointerAccess<", "Vesk::unitTypeOf<",
                                      "Vesk::unitTypesExportingPointerAccess<"};
  std::string leaked;
  for (LibraryFile::Symbol const& symbol : LibraryFile(MODEL_LIBRARY).symbols(SHT_DYNSYM)) {
    std::string const name = demangled(symbol.name);
    if (symbol.entry.st_shndx == SHN_UNDEF) continue;
    for (std::string_view const prefix : internal) {
      if (name.starts_with(prefix)) leaked += name + "\n";
    }
  }
  EXPECT_EQ(leaked, "");
}

}  // namespace
