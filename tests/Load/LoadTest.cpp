#include <dlfcn.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "Cli/EntityCopy.h"
#include "Vesk/LogTesting.h"
#include "Vesk/runtime/Dir.h"
#include "Vesk/runtime/GenericIf.h"
#include "Vesk/runtime/IntrospectionReactor.h"

namespace Vesk {
namespace {

/// Loads the model, reports on standard error what can then be done with a status, and exits. The
/// library stays for the life of a process, so this is for a child.
[[noreturn]] void loadAndReport(bool registryIsActive) {
  auto const registry = IntrospectionReactor::global();
  auto const say = [](char const* what, bool holds) {
    if (holds) std::fprintf(stderr, "%s;", what);
  };
  say("there before", registry->type("Ip::Nat::Status"));
  std::size_t const declaredByPlatform = registry->declarations().size();
  registry->activeIs(registryIsActive);
  void* const library = dlopen(MODEL_LIBRARY, RTLD_NOW);
  if (!library) say(dlerror(), true);
  // Neither makes a difference any more.
  registry->activeIs(true);
  dlclose(library);

  say("bound", registry->type("Ip::Nat::NatTarget") && registry->type("Ip::Nat::Sync::Status"));
  {
    // An enumeration's adapter knows "value" by itself, and its literals from the registry.
    auto const state = registry->type("Ip::Nat::Sync::Status::State")->genericIf(nullptr, true);
    say("value", state->attributeId("value") == 1);
    try {
      say("literals", state->attributeId("connected") == 3);
    } catch (UnknownAttrException const&) {
    }
  }
  {
    auto const dir = makePtr<Dir>("nat");
    Ptr<Entity> const status = dir->entityIs("Ip::Nat::Status", "status");
    say("streamed", Testing::Log().copyOf(status)->fwkType() == status->fwkType());
    say("has attributes", status->fwkType()->attrScope()->attr("natSupported") != nullptr);
    say("declared", registry->declarations().size() > declaredByPlatform);
    try {
      Cli::Session::entityCopyFactory()->doCopyEntityAttrs(status, status, "/status", nullptr);
    } catch (RangeException const&) {
      say("cannot be copied", true);
    }
  }
  std::exit(0);
}

TEST(LoadDeathTest, AnActiveRegistryLearnsEverything) {
  EXPECT_EXIT(loadAndReport(true), testing::ExitedWithCode(0),
              "^bound;value;literals;streamed;has attributes;declared;$");
}

TEST(LoadDeathTest, AnInactiveRegistryLearnsOnlyTheNamesAndEntitiesWorkAllTheSame) {
  EXPECT_EXIT(loadAndReport(false), testing::ExitedWithCode(0),
              "^bound;value;streamed;cannot be copied;$");
}

}  // namespace
}  // namespace Vesk
