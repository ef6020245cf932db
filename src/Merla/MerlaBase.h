// The interface behind a table's front end.
#pragma once

#include <string>

#include "Merla/Ops.h"
#include "Merla/runtime/Counters.h"

namespace Merla {

/// A writer, a reader, a shadow, or the placeholder for one that is not mounted.
///
/// By default every change is an Oskel::NoPermissionException. Any operation that reads the table
/// may throw CorruptionDetectedException.
class MerlaBase {
 public:
  explicit MerlaBase(Ops const& ops) : ops_(ops) {}
  MerlaBase(MerlaBase const&) = delete;
  MerlaBase& operator=(MerlaBase const&) = delete;
  virtual ~MerlaBase() = default;

  virtual bool initialize() = 0;
  virtual void detach() = 0;
  virtual bool validate();
  virtual bool validateFiles();
  virtual void cleanup();

  /// Returns the value as stored: the old one, if there is one and `overwrite` is false.
  virtual RawValue const* write(RawValue const& value, bool overwrite);
  /// Returns whether the key was there, and then its value.
  virtual bool remove(RawKey const& key, RawValue& removed);

  /// The default value for an absent key. The result is valid until the next operation, so
  /// `key` must not lie within an earlier one.
  virtual RawValue const& lookup(RawKey const& key, bool& found) const = 0;
  virtual bool first(RawValue& value, IterHint& hint) const = 0;
  /// The entry after `key`, which need not be present and must not lie within `value`.
  virtual bool next(RawKey const& key, RawValue& value, IterHint& hint) const = 0;

  virtual U32 members() const = 0;
  virtual U32 minSize() const = 0;
  virtual U32 maxSize() const = 0;
  virtual U32 capacity() const = 0;
  virtual MerlaType type() const = 0;

  /// A default value holding the key, to fill in place and then publish with directCommit().
  /// Any other change before that abandons it.
  virtual RawValue& directWrite(RawKey const& key);
  virtual void directCommit();
  /// A lookup in shared memory, past a shadow's copy.
  virtual RawValue const& directLookup(RawKey const& key, bool& found) const {
    return lookup(key, found);
  }

  virtual Writer::Counters writerCounters() const;
  virtual Reader::Counters readerCounters() const;

  virtual void notifying(bool /*on*/) {}
  virtual void yieldTimeIs(double const& /*seconds*/) {}
  virtual void sampleIs(U32 /*slots*/) {}

  virtual U64 sequence() const { return 0; }
  virtual std::string rootPath() const = 0;
  virtual std::string merlaName() const = 0;
  virtual U32 mountStatus() const = 0;
  virtual U32 fenixId() const { return 0; }

 protected:
  bool initialized_ = false;
  Ops const ops_;
};

}  // namespace Merla
