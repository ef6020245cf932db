// The model's library file as a tool outside the process reads it: its sections and symbols.
#pragma once

#include <elf.h>
#include <link.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace Testing {

// Holds the whole file in memory and finds its parts by file offset. The constructor reads the
// section headers, which section() and symbols() then search. What they return owns its bytes and
// names, so it may outlive this object.
class LibraryFile {
 public:
  struct Section {
    ElfW(Shdr) header{};
    // Entry 0 of an ELF section table is reserved, so 0 can also stand for a section that was not
    // found.
    std::size_t index = 0;
    std::string bytes;
  };

  struct Symbol {
    std::string name;
    ElfW(Sym) entry{};
    unsigned char binding() const { return ELF32_ST_BIND(entry.st_info); }
    unsigned char kind() const { return ELF32_ST_TYPE(entry.st_info); }
    unsigned char visibility() const { return ELF32_ST_VISIBILITY(entry.st_other); }
  };

  // A file that cannot be opened reads as empty, and at() then throws on the ELF header.
  explicit LibraryFile(char const* path)
      : file_((std::ostringstream() << std::ifstream(path, std::ios::binary).rdbuf()).str()) {
    ElfW(Ehdr) const elf = at<ElfW(Ehdr)>(0);
    headers_.resize(elf.e_shnum);
    for (std::size_t i = 0; i < headers_.size(); ++i) {
      headers_[i] = at<ElfW(Shdr)>(elf.e_shoff + i * sizeof(ElfW(Shdr)));
    }
    names_ = headers_.at(elf.e_shstrndx).sh_offset;
  }

  /// All zero when the file has no such section.
  Section section(std::string const& name) const {
    for (std::size_t i = 0; i < headers_.size(); ++i) {
      if (textAt(names_ + headers_[i].sh_name) != name) continue;
      ElfW(Shdr) const& header = headers_[i];
      bool const hasBytes = header.sh_type != SHT_NOBITS;
      // A SHT_NOBITS section has a size but takes up no bytes in the file, so reading at its
      // offset would return those of something else.
      return {header, i, hasBytes ? file_.substr(header.sh_offset, header.sh_size) : ""};
    }
    return {};
  }

  /// The symbols of every table of the kind: SHT_SYMTAB or SHT_DYNSYM.
  std::vector<Symbol> symbols(ElfW(Word) table) const {
    std::vector<Symbol> symbols;
    for (ElfW(Shdr) const& header : headers_) {
      if (header.sh_type != table) continue;
      // For a symbol table, sh_link is the index of the section with its names.
      std::size_t const strings = headers_.at(header.sh_link).sh_offset;
      for (std::size_t offset = 0; offset < header.sh_size; offset += sizeof(ElfW(Sym))) {
        auto const entry = at<ElfW(Sym)>(header.sh_offset + offset);
        symbols.push_back({textAt(strings + entry.st_name), entry});
      }
    }
    return symbols;
  }

 private:
  template <class T>
  T at(std::size_t offset) const {
    // substr() itself throws when the offset lies past the end, and returns fewer bytes when the
    // end cuts the header short.
    std::string const bytes = file_.substr(offset, sizeof(T));
    if (bytes.size() != sizeof(T)) throw std::out_of_range("the file ends inside a header");
    T value;
    // The offset need not be aligned for T, so the bytes are copied rather than read in place.
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
  }
  // The text runs to the next zero byte; the string's own terminator stops a name that the file
  // leaves open.
  std::string textAt(std::size_t offset) const { return &file_.at(offset); }

  std::string file_;
  std::vector<ElfW(Shdr)> headers_;
  std::size_t names_ = 0;
};

}  // namespace Testing
