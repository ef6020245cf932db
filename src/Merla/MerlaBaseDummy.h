// The empty table that stands in for one that is not mounted.
#pragma once

#include <memory>
#include <string>

#include "Merla/Engine.h"
#include "Merla/MerlaBase.h"

namespace Merla {

// Reads find nothing and sizes are 0, while initialize() and both validations succeed. Changes
// keep the defaults of MerlaBase, so they still throw NoPermissionException.
class MerlaBaseDummy final : public MerlaBase, Oskel::Debuggable {
 public:
  MerlaBaseDummy(DebugHandler& handler, std::string name, Ops const& ops)
      : MerlaBase(ops), Debuggable(handler), root_(std::move(name)) {}

  /// Keeps the implementation that was taken out of service, so that cleanup() still reaches it.
  void detachedIs(std::unique_ptr<MerlaBase> detached) { detached_ = std::move(detached); }

  bool initialize() override { return answer(0, true); }
  void detach() override { answer(0, true); }
  bool validate() override { return answer(5, true); }
  bool validateFiles() override { return answer(5, true); }
  // With nothing detached the call is just traced, where the default of MerlaBase would throw.
  void cleanup() override {
    if (answer(5, detached_ != nullptr)) detached_->cleanup();
  }

  RawValue const& lookup(RawKey const&, bool& found) const override {
    found = answer(5, false);
    return *ops_.emptyValue;
  }
  bool first(RawValue& value, IterHint&) const override {
    ops_.copy(value, *ops_.emptyValue);
    return answer(5, false);
  }
  // No entry can follow `key` here, so first() fills in the default value and gives the false
  // result. One call therefore leaves two traces.
  bool next(RawKey const&, RawValue& value, IterHint& hint) const override {
    return answer(5, first(value, hint));
  }

  U32 members() const override { return answer(5, 0U); }
  U32 minSize() const override { return answer(5, 0U); }
  U32 maxSize() const override { return answer(5, 0U); }
  U32 capacity() const override { return answer(5, 0U); }
  // Not a shadow type, so that after a detach RawMerlaMap::attach() builds a new implementation
  // instead of trying to reconnect this one.
  MerlaType type() const override { return answer(5, MerlaType::reader); }
  Reader::Counters readerCounters() const override { return answer(5, Reader::Counters{}); }
  std::string rootPath() const override { return root_.directory(); }
  std::string merlaName() const override { return root_.merlaName(); }
  U32 mountStatus() const override { return answer(5, notMounted); }

 private:
  /// Traces the calling operation, under the source name of the interface.
  template <class Result>
  Result answer(Oskel::Platform::TraceSite site, Result result) const {
    site.file = "Merla/MerlaBase";
    trace(site, "MerlaBaseDummy::", site.function, "() ", root_.merlaName());
    return result;
  }

  RootPath root_;
  // Owned, so the detached implementation lives as long as this placeholder does.
  std::unique_ptr<MerlaBase> detached_;
};

}  // namespace Merla
