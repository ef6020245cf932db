// The table as a private copy that follows the writer.
#pragma once

#include <memory>
#include <string>

#include "Merla/ConquerReader.h"
#include "Merla/RawMerlaMap.h"
#include "Merla/ShadowStore.h"
#include "Merla/Syncer.h"

namespace Merla {

/// Gives the shadows of a process a handler that is named for no table.
struct DummyShadowNotifier : Oskel::Debuggable {
  DummyShadowNotifier()
      : Debuggable(Oskel::Platform::getDebugHandler("Merla-DummyShadowNotifier")) {}
};

/// Copies every slot once, then applies the slots that the notification queue names. When the
/// writer has dropped notifications that it had not read, it compares every slot again.
///
/// The owner is called in the middle of all this and may detach the shadow. That stops every loop
/// before its next step, and the front end keeps the object alive until the call has unwound.
class MerlaShadow final : public MerlaBase, Oskel::Debuggable {
 public:
  MerlaShadow(DebugHandler& handler, std::string name, Ops const& ops, RawMerlaMap& map,
              Notifier& notifier, bool keyShadow, SyncGroup* syncGroup);
  /// Tells the owner nothing.
  ~MerlaShadow() override { leaveSyncGroup(); }

  /// Called again, it reconnects to the writer.
  bool initialize() override;
  /// Tells the owner of every key, as removed. A detached shadow cannot be used again.
  void detach() override;

  RawValue const& lookup(RawKey const& key, bool& found) const override {
    return store_->lookup(key, found);
  }
  bool first(RawValue& value, IterHint& hint) const override {
    return store_->first(0, value, hint);
  }
  bool next(RawKey const& key, RawValue& value, IterHint& hint) const override {
    return store_->next(key, value, hint);
  }
  RawValue const& directLookup(RawKey const& key, bool& found) const override {
    return merla_.lookup(key, found);
  }

  U32 members() const override { return merla_.counters().occupied; }
  U32 minSize() const override { return 0; }
  U32 maxSize() const override { return merla_.maxSize(); }
  U32 capacity() const override { return merla_.capacity(); }
  MerlaType type() const override { return MerlaType::shadow; }
  Reader::Counters readerCounters() const override { return merla_.counters(); }
  U64 sequence() const override { return merla_.counters().lastSequence; }
  std::string rootPath() const override { return merla_.rootPath(); }
  std::string merlaName() const override { return merla_.merlaName(); }
  U32 mountStatus() const override;
  U32 fenixId() const override { return merla_.fenixId(); }

  void notifying(bool on) override;
  void yieldTimeIs(double const& seconds) override;
  void sampleIs(U32 slots) override;

 private:
  friend class ConquerReader;
  friend class Syncer;

  bool asynchronous() const { return syncGroup_ != nullptr; }
  bool attached() const { return merla_.mountStatus() == mounted; }
  bool doInitialize();
  void reconnect();
  /// Reads the writer's sequence and then its slot count: a pass over that many slots, and the
  /// notifications after that sequence, together cover every change.
  void prepareSync();
  void resync();
  void syncComplete();
  void maybeEnableConquer();
  void leaveSyncGroup();

  MerlaReader merla_;
  Syncer syncer_;
  ConquerReader conquer_;
  DummyShadowNotifier dummyNotifier_;
  RawMerlaMap& map_;
  std::unique_ptr<ShadowStoreBase> store_;
  double yieldTime_ = RawMerlaMap::defaultYieldTime;
  U32 sample_ = RawMerlaMap::defaultSample;
  /// The writer's sequence when the running pass began.
  U64 latestSeq_ = 0;
  SyncGroup* syncGroup_;
  bool syncPending_ = false;
};

}  // namespace Merla
