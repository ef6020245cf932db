// The "buckets" file: a header, then for each bucket a link to the start of its run of entries.
#pragma once

#include <algorithm>
#include <bit>
#include <string>

#include "Merla/FileStamp.h"
#include "Merla/MerlaMem.h"
#include "Merla/Slot.h"

namespace Merla {

/// What the writer's and the readers' views of the file share.
class BucketTable : public Oskel::Debuggable {
 public:
  static constexpr U32 minBuckets = 2;

  struct Header {
    void format(U32 fenix);
    bool validate(DebugHandler& handler, U64 size, U32 fenix, std::string& error) const;
    void trace(DebugHandler& handler) const;

    FileStamp stamp;
    Mem::VersionedRef numBuckets;
    U32 writerPid;
    U32 reserved;
  };

  void detach();

  /// Null while detached.
  Header* header() const { return region_.as<Header>(); }
  MerlaMem const& region() const { return region_; }
  /// How many are mapped.
  U32 numBuckets() const { return numBuckets_; }
  U32 bucketOf(U32 hash) const { return hash & (numBuckets_ - 1); }

 protected:
  BucketTable(DebugHandler& handler, RootPath const& root, bool localMem)
      : Debuggable(handler), root_(root), region_(handler, root, FileName::buckets, localMem) {}
  ~BucketTable() = default;

  static U64 fileSizeFor(U32 count) { return sizeof(Header) + U64{count} * sizeof(SlotLink); }
  static bool isValidCount(U32 count) { return count >= minBuckets && std::has_single_bit(count); }

  SlotLink& link(U32 bucket, char const* view) const {
    if (bucket >= numBuckets_) [[unlikely]] {
      throwCorruption(view, "::operator[] out-of-range, index:", bucket, " max:", numBuckets_ - 1);
    }
    return reinterpret_cast<SlotLink*>(header() + 1)[bucket];
  }

  RootPath const& root_;
  MerlaMem region_;
  U32 numBuckets_ = 0;
};

static_assert(sizeof(BucketTable::Header) == 32 && offsetof(BucketTable::Header, writerPid) == 24);

class BucketWriterTable : public BucketTable {
 public:
  BucketWriterTable(DebugHandler& handler, RootPath const& root, bool localMem,
                    Writer::Counters& counters)
      : BucketTable(handler, root, localMem), counters_(counters) {}

  /// The most buckets that a table of so many slots can have: the power of two that covers them,
  /// or twice that while a removal has shrunk the slots and not yet the buckets.
  static U64 mostBucketsFor(U32 slots) {
    return std::max<U64>(minBuckets, 2 * std::bit_ceil(U64{slots}));
  }

  /// Adopts, creates or re-formats the file, which must suit a table of so many slots. Returns
  /// whether it re-formatted.
  bool attach(U32 fenix, U32 slots);
  void cleanup() const;
  /// Changes the mapping; publishing the count is up to the caller.
  void resize(U32 newNumBuckets);

  SlotLink& operator[](U32 bucket) const { return link(bucket, "BucketWriter"); }

 private:
  void map(U32 count, char const* operation);
  /// Whether the adopted file's count suits a table of so many slots.
  bool suits(U32 slots, std::string& error) const;

  Writer::Counters& counters_;
};

/// Maps as many buckets as the writer last published. An index beyond them is a
/// CorruptionDetectedException, which the reader first answers with doResize().
class BucketReaderTable : public BucketTable {
 public:
  BucketReaderTable(DebugHandler& handler, RootPath const& root, Reader::Counters& counters)
      : BucketTable(handler, root, false), counters_(counters) {}

  /// Maps only the header.
  bool attach();
  Header headerSnapshot() const { return snapshot(*header(), &Header::numBuckets); }

  SlotLink const& operator[](U32 bucket) const { return link(bucket, "BucketReader"); }

  /// Follows a change of the bucket count; returns whether there was one.
  bool doResize() {
    if (header() == nullptr || header()->numBuckets.load() == mapped()) [[likely]] {
      return false;
    }
    remap();
    return true;
  }
  /// Throws CorruptionDetectedException when there is a change to follow.
  void checkResize() const {
    if (VerU32 const published = header()->numBuckets.load(); published != mapped()) [[unlikely]] {
      throwCorruption("BucketReader::compareNumBuckets() found mismatch, local numBuckets:",
                      mapped(), " header numBuckets:", published);
    }
  }

 private:
  VerU32 mapped() const { return {version_, numBuckets_}; }
  void remap();

  Reader::Counters& counters_;
  U32 version_ = 0;
};

}  // namespace Merla
