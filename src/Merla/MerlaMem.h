// The memory behind one file of a table.
#pragma once

#include <cstdint>
#include <string>

#include "Mem/Region.h"
#include "Merla/Engine.h"

namespace Merla {

/// A file in the table's directory or, for a private table, anonymous memory in its place.
/// Failures are null results, after which the old mapping still stands.
class MerlaMem : private Mem::Shared, public Oskel::Debuggable {
 public:
  MerlaMem(DebugHandler& handler, RootPath const& root, char const* name, bool localMem);

  using Shared::base;
  using Shared::size;
  /// Null while detached.
  template <class Header>
  Header* as() const {
    return reinterpret_cast<Header*>(base());
  }
  /// The base, for traces.
  void const* address() const { return base(); }
  bool localMem() const { return localMem_; }
  std::string getFilename() const { return localMem_ ? "[ANONYMOUS]" : fileName(); }

  std::byte* attach(U64 size, Mem::Mode mode);
  std::byte* resize(U64 newSize);
  bool detach();

  /// As those of Mem::Shared; for private memory, its size.
  U64 memSize() const { return localMem_ ? size() : Shared::memSize(); }
  U64 fileSize() const { return localMem_ ? size() : Shared::fileSize(); }
  bool validateFile() const;
  void removeFile() const;

 private:
  bool localMem_;
};

/// Keeps a pointer valid across a scope in which a region may move. One that lies outside the
/// region, or at its very base, is left alone.
template <class T>
class AutoMemMove : Oskel::Debuggable {
 public:
  AutoMemMove(T*& pointer, MerlaMem const& region)
      : Debuggable(region.handler()), pointer_(pointer), region_(region), base_(region.address()) {
    auto const offset =
        reinterpret_cast<std::uintptr_t>(pointer) - reinterpret_cast<std::uintptr_t>(base_);
    offset_ = offset <= region.size() ? static_cast<U32>(offset) : 0;
    trace(9, "AutoMemMove::AutoMemMove() ptr:", pointer, " base:", base_, " offset:", offset_);
  }
  ~AutoMemMove() {
    if (offset_ == 0 || region_.address() == base_) {
      trace(9, "~AutoMemMove::AutoMemMove() ptr: ", pointer_, " not moved");
      return;
    }
    T* const old = std::exchange(pointer_, reinterpret_cast<T*>(region_.base() + offset_));
    trace(9, "~AutoMemMove::AutoMemMove() ptr:", pointer_, " moved from:", old);
  }

 private:
  T*& pointer_;
  MerlaMem const& region_;
  void const* base_;
  U32 offset_;
};

}  // namespace Merla
