// A table's front end, without the types of its key and value.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Merla/MerlaBase.h"
#include "Merla/Notifier.h"
#include "Merla/runtime/ControlBase.h"

namespace Merla {

class SyncGroup;

/// Holds exactly one implementation at a time, and replaces it as the table is opened, mounted,
/// found damaged and closed. One thread uses it: the one that runs the event loop.
class RawMerlaMap : public ControlBase {
 public:
  static constexpr double defaultYieldTime = 0.05;
  static constexpr U32 defaultSample = 8;

  /// Held by every call that can reach the owner's callback or replace a part of the table. A part
  /// that is replaced, and the owner, live until the outermost such call has ended.
  class CallScope {
   public:
    explicit CallScope(RawMerlaMap& map);
    CallScope(CallScope const&) = delete;
    CallScope& operator=(CallScope const&) = delete;
    ~CallScope();

   private:
    RawMerlaMap& map_;
    Vesk::Ptr<Vesk::PtrInterface const> owner_;
  };

  RawMerlaMap(RawMerlaMap const&) = delete;
  RawMerlaMap& operator=(RawMerlaMap const&) = delete;
  /// The files stay.
  virtual ~RawMerlaMap();

  Reader::Counters readerCounters() const override;
  Writer::Counters writerCounters() const override;
  void init(MapDescriptor const& md) override;
  void init(MerlaType mode, bool localMem, U32 size) override { init({mode, localMem, size}); }
  void cleanup() override;
  std::string rootPath() const override { return impl_->rootPath(); }
  std::string merlaName() const override { return impl_->merlaName(); }
  bool validate() override;
  bool validateFiles() override;
  U32 mountStatus() const override;
  U64 sequence() const override;
  U32 fenixId() const override { return impl_->fenixId(); }
  std::string owner() const override;
  void controlDetach() override;
  U32 maxSize() const override { return impl_->maxSize(); }
  U32 capacity() const override { return impl_->capacity(); }
  void notifying(bool on) const override;
  void yieldTimeIs(double const& seconds) const override;
  void sampleIs(U32 slots) const override;

  /// What a writer records in its files as the table's owner.
  virtual std::string classType() const { return ""; }

  U32 members() const { return impl_->members(); }
  U32 minSize() const { return impl_->minSize(); }
  MerlaType type() const { return impl_->type(); }
  /// Replaced by init().
  DebugHandler& debugHandler() const { return *handler_; }
  /// For the shadows that are mounted from now on.
  void syncGroupIs(SyncGroup* group) { syncGroup_ = group; }

  /// Publishes the value that directWrite() handed out.
  void directCommit();

  /// Mounts a reader or shadow, or reconnects a shadow; mountStatus() tells how that went.
  void attach();
  /// Puts an empty placeholder in the implementation's place.
  void detach();
  /// A writer throws. The others detach, tell the writer, and remount when it has answered.
  void corruptionDetected(std::string const& reason);
  /// A shadow has lost its writer.
  void handleDisconnect();

 protected:
  /// Unusable until bind().
  explicit RawMerlaMap(Ops const& ops);

  /// Names the table and its debug handler. It is a private writer until init().
  void bind(std::string name, std::string path, Notifier* notifier);
  std::string const& name() const { return name_; }
  std::string const& path() const { return path_; }
  /// Holds for the implementations made from now on.
  void nameIs(std::string name) { name_ = std::move(name); }
  /// Closes the table and starts again as an empty private writer.
  void createDefaultLocalWriter();

  // Those of MerlaBase, with damage handed to corruptionDetected().
  RawValue const& rawLookup(RawKey const& key, bool& found) const;
  RawValue const& rawDirectLookup(RawKey const& key, bool& found) const;
  bool rawFirst(RawValue& value, IterHint& hint) const;
  bool rawNext(RawKey const& key, RawValue& value, IterHint& hint) const;
  RawValue const* rawWrite(RawValue const& value, bool overwrite);
  bool rawRemove(RawKey const& key, RawValue& removed);
  RawValue& rawDirectWrite(RawKey const& key);

 private:
  class Mounter;
  class ReaderMounter;
  class WriterMounter;

  /// Reading can remount the table, without changing what it holds.
  RawMerlaMap& unlocked() const { return const_cast<RawMerlaMap&>(*this); }
  template <class Result, class Read>
  Result safelyRead(Result fallback, Read read) const;
  template <class Change>
  decltype(auto) safelyChange(char const* operation, Change change);

  bool isShadow() const;
  bool isRepeatedInit(MapDescriptor const& md) const;
  void openReaderSide();
  void openWriter();
  std::unique_ptr<MerlaBase> newReaderSide();
  std::unique_ptr<MerlaBase> newPlaceholder() const;
  /// Deletes the old part once no call is active.
  template <class Part>
  void replace(std::unique_ptr<Part>& part, std::type_identity_t<std::unique_ptr<Part>> next);
  template <class Counters>
  Counters withMounterCounts(Counters counters) const;

  Ops const ops_;
  std::string name_;
  std::string path_;
  Notifier* notifier_ = nullptr;
  SyncGroup* syncGroup_ = nullptr;
  MapDescriptor md_;
  bool initialized_ = false;
  bool attaching_ = false;
  mutable bool notifying_ = true;
  mutable double yieldTime_ = defaultYieldTime;
  mutable U32 sample_ = defaultSample;
  int activeCalls_ = 0;
  std::vector<std::shared_ptr<void>> retired_;
  std::vector<std::unique_ptr<DebugHandler>> retiredHandlers_;
  std::unique_ptr<DebugHandler> handler_;
  std::unique_ptr<MerlaBase> impl_;
  std::unique_ptr<Mounter> mounter_;
};

}  // namespace Merla
