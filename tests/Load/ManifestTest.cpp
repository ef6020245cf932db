/*
 * Checks the section of the model library that lists its type names as zero-terminated strings.
 * LibraryFile supplies the section and the symbols, entriesOf() turns the bytes into lines of
 * offset and name, and symbolsIn() looks for symbols that point there. The expected list fixes the
 * layout as well as the names, so a type that is added, renamed or moved can shift the offsets
 * after it.
 */
#include <gtest/gtest.h>

#include "Load/LibraryFile.h"

namespace {

using Testing::LibraryFile;

/// Each name with its offset, less the namespace that all share.
std::string entriesOf(std::string const& bytes) {
  std::string const shared = "Ip::Nat::";
  std::string entries;
  for (std::size_t offset = 0; offset < bytes.size(); ++offset) {
    std::string const name = &bytes[offset];
    // Zero bytes between names are padding and are stepped over one at a time. The name at 131 has
    // 29 characters and its terminator is at 160, so 161 to 191 are skipped and the next name is
    // found at 192.
    if (name.empty()) continue;
    entries += std::to_string(offset) + " " +
               name.substr(name.starts_with(shared) ? shared.size() : 0) + "\n";
    // This stops on the terminator, and the loop's own step then passes it: a name of 31
    // characters at 0 is followed by one at 32.
    offset += name.size();
  }
  return entries;
}

/// The symbols of both tables that lie in the section or name it, each as "table: name".
std::string symbolsIn(LibraryFile const& library, LibraryFile::Section const& section) {
  std::string found;
  for (auto const& [table, title] : {std::pair(SHT_SYMTAB, "symtab"), {SHT_DYNSYM, "dynsym"}}) {
    for (LibraryFile::Symbol const& symbol : library.symbols(table)) {
      ElfW(Sym) const& entry = symbol.entry;
      // Undefined and absolute symbols have no address in a section, so their values must not be
      // compared with its range.
      bool const placed = entry.st_shndx != SHN_UNDEF && entry.st_shndx != SHN_ABS;
      bool const inside = entry.st_value >= section.header.sh_addr &&
                          entry.st_value < section.header.sh_addr + section.header.sh_size;
      if (entry.st_shndx == section.index || (placed && inside)) {
        found += std::string(title) + ": " + symbol.name + "\n";
      }
    }
  }
  return found;
}

TEST(Manifest, TheLibrarysFileListsItsTypes) {
  LibraryFile const library(MODEL_LIBRARY);
  LibraryFile::Section const section = library.section(".vesk.type");
  auto const& [header, index, bytes] = section;
  // A section that was not found has index 0, and the checks below would then only compare zeros
  // and empty bytes.
  ASSERT_NE(index, 0U) << "The library has no manifest";
  EXPECT_EQ(header.sh_type, SHT_PROGBITS);
  // Nothing else, such as a flag that only tells the linker to keep it.
  EXPECT_EQ(header.sh_flags, SHF_ALLOC | SHF_WRITE);
  EXPECT_EQ(header.sh_addralign, 32U);
  EXPECT_EQ(header.sh_entsize, 0U);
  // The last name starts at 1536 and has 45 characters and a terminator, which makes 1582: no
  // padding follows it.
  EXPECT_EQ(bytes.size(), 1582U);
  EXPECT_EQ(entriesOf(bytes), R"(0 NatAddrOnlyShowCmdColl
32 NatAddrOnlyIntfColl
61 NatAddrOnlySrcIpColl
91 HwStatus
109 HwIntfStatus
131 HwNatTwiceConnection
192 HwNatDynamicConnection
224 HwNatStaticConnection
255 Status
271 ConnMarkRule
293 ConnMarkRuleKey
318 IntfStatus
352 NatAddrOnlyConnMapping
384 NatAddrOnlyConnKey
412 NatKernelDnatRule
439 NatKernelDropRule
466 NatDynamicTrapRule
494 NatTwiceConnection
522 NatDynamicConnection
552 NatStaticConnection
581 Config
597 HostConnectionStatus
627 HostConnectionConfig
657 IntfConfig
677 NatTwiceConfig
701 TwiceNatKey
722 StaticKey
741 NatDynamicConfig
767 NatStaticConfig
792 ServiceListConfig
819 PoolConfig
839 PoolRange
858 NatTrapFilter
881 NetlinkConntrackMsg
910 Marker
926 NatConntrackEvent
953 NatConntrackQuery
980 NatType
997 NatTarget
1024 NatConfigCopyHandlerDir
1057 ConfigCopyHandler
1088 Sync::Status
1120 Sync::AdvertisedStatus
1152 Sync::AdvertisedIntfStatus
1216 Sync::AdvertisedConnection
1252 Sync::MountState
1278 Sync::Config
1300 Sync::PortRange
1325 Sync::RebootInfo
1351 Sync::Version
1374 Sync::Status::State
1408 Sync::Merla::AdvertisedStatus
1472 Sync::Merla::AdvertisedConnection
1536 Sync::Merla::AdvertisedConnectionKey
)");
  EXPECT_EQ(symbolsIn(library, section), "") << "No symbol names the manifest or a name in it";
}

}  // namespace
