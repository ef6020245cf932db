// The shared-memory table against LMDB and a Boost.Interprocess hash map. All three live in the
// shared-memory file system, hold the same 72-byte records, and are read from another process.
#include <fcntl.h>
#include <lmdb.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <list>
#include <random>

#include <benchmark/benchmark.h>
#include <boost/interprocess/allocators/allocator.hpp>
#include <boost/interprocess/managed_mapped_file.hpp>
#include <boost/interprocess/sync/interprocess_mutex.hpp>
#include <boost/interprocess/sync/scoped_lock.hpp>
#include <boost/unordered_map.hpp>

#include "Bench.h"
#include "NatSyncMerla/NatSyncMerla.h"

namespace Bench {
namespace {

using Record = Ip::Nat::Sync::Merla::AdvertisedConnection;
using Key = Ip::Nat::Sync::Merla::AdvertisedConnectionKey;
using Merla::MerlaType;

/// The records in one random order, and again with other reply counts in another.
struct Workload {
  explicit Workload(U32 size) {
    for (auto const& connection : connections(size)) {
      auto const record = [&](U64 replies) {
        return Record(Key(Keplo::IntfId("Ethernet1"), connection.connTuple()),
                      connection.globalAddress(), connection.target(), connection.connMark(), false,
                      false, 0.0, 0, connection.pktCount(), replies);
      };
      inserts.push_back(record(0));
      updates.push_back(record(1));
    }
    std::shuffle(updates.begin(), updates.end(), std::mt19937(2));
    require(mkdtemp(directory.data()) != nullptr, "/dev/shm can be written");
  }
  ~Workload() { std::filesystem::remove_all(directory); }

  std::vector<Record> inserts;
  std::vector<Record> updates;
  std::string directory = "/dev/shm/natbench-XXXXXX";
};

class OurTable {
 public:
  OurTable(Workload const& work, bool writes) {
    Mem::RootPath::baseDirectoryIs(work.directory);
    status_->advertisedConnection().init(writes ? MerlaType::writer : MerlaType::reader, false,
                                         static_cast<U32>(work.inserts.size()));
  }
  void put(Record const& record) { status_->advertisedConnectionIs(record); }
  Record get(Key const& key) const { return status_->advertisedConnection(key); }

 private:
  Vesk::Ptr<Ip::Nat::Sync::Merla::AdvertisedStatus> status_ =
      Ip::Nat::Sync::Merla::advertisedStatusFactory("bench");
};

/// Never syncs. With MDB_WRITEMAP it also writes in place, without a system call.
template <unsigned writeFlags>
class Lmdb {
 public:
  Lmdb(Workload const& work, bool writes) {
    check(mdb_env_create(&environment_));
    check(mdb_env_set_mapsize(environment_, (16 << 20) + 400 * work.inserts.size()));
    check(mdb_env_open(environment_, work.directory.c_str(),
                       writes ? MDB_NOSYNC | writeFlags : MDB_RDONLY, 0600));
    check(mdb_txn_begin(environment_, nullptr, MDB_RDONLY, &reading_));
    check(mdb_dbi_open(reading_, nullptr, 0, &database_));
    mdb_txn_reset(reading_);
  }
  Lmdb(Lmdb const&) = delete;
  ~Lmdb() {
    mdb_txn_abort(reading_);
    mdb_env_close(environment_);
  }

  void put(Record record) {
    Key key = record.key();
    MDB_val keyBytes{sizeof key, &key}, bytes{sizeof record, &record};
    MDB_txn* writing = nullptr;
    check(mdb_txn_begin(environment_, nullptr, 0, &writing));
    check(mdb_put(writing, database_, &keyBytes, &bytes, 0));
    check(mdb_txn_commit(writing));
  }
  Record get(Key key) const {
    MDB_val keyBytes{sizeof key, &key}, bytes{};
    Record record;
    check(mdb_txn_renew(reading_));
    check(mdb_get(reading_, database_, &keyBytes, &bytes));
    std::memcpy(static_cast<void*>(&record), bytes.mv_data, sizeof record);
    mdb_txn_reset(reading_);
    return record;
  }

 private:
  static void check(int result) { require(result == 0, "LMDB works"); }

  MDB_env* environment_ = nullptr;
  MDB_txn* reading_ = nullptr;
  MDB_dbi database_ = 0;
};

class BoostMap {
 public:
  BoostMap(Workload const& work, bool)
      : file_(boost::interprocess::open_or_create, (work.directory + "/map").c_str(),
              (16 << 20) + 300 * work.inserts.size()),
        mutex_(*file_.find_or_construct<Mutex>("mutex")()),
        map_(*file_.find_or_construct<Map>("map")(work.inserts.size(), Hash(), std::equal_to<Key>(),
                                                  file_.get_segment_manager())) {}

  void put(Record const& record) {
    boost::interprocess::scoped_lock const lock(mutex_);
    map_.insert_or_assign(record.key(), record);
  }
  Record get(Key const& key) const {
    boost::interprocess::scoped_lock const lock(mutex_);
    return map_.at(key);
  }

 private:
  struct Hash {
    std::size_t operator()(Key const& key) const noexcept { return key.hash(); }
  };
  using File = boost::interprocess::managed_mapped_file;
  using Mutex = boost::interprocess::interprocess_mutex;
  using Map = boost::unordered_map<
      Key, Record, Hash, std::equal_to<Key>,
      boost::interprocess::allocator<std::pair<Key const, Record>, File::segment_manager>>;

  File file_;
  Mutex& mutex_;
  Map& map_;
};

/// One of the table's files, mapped read-only as its readers map it.
class MappedFile {
 public:
  explicit MappedFile(std::filesystem::path const& path) : size_(std::filesystem::file_size(path)) {
    int const file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    require(file >= 0, "the table's files can be opened");
    void* const address = mmap(nullptr, size_, PROT_READ, MAP_SHARED, file, 0);
    close(file);
    require(address != MAP_FAILED, "the table's files can be mapped");
    bytes_ = static_cast<std::byte const*>(address);
  }
  MappedFile(MappedFile const&) = delete;
  ~MappedFile() { munmap(const_cast<std::byte*>(bytes_), size_); }

  std::byte const* bytes() const { return bytes_; }
  /// A word of the header, which must lie within the file.
  U32 word(std::size_t offset) const {
    require(offset + sizeof(U32) <= size_, "the table's files hold their headers");
    return load(bytes_ + offset);
  }
  std::size_t size() const { return size_; }

  static U32 load(std::byte const* where) {
    U32 word = 0;
    std::memcpy(&word, where, sizeof word);
    return word;
  }

 private:
  std::size_t size_;
  std::byte const* bytes_ = nullptr;
};

/// The least that a lookup in the table's own files can cost. It maps the very buckets and slots
/// that the table's reader reads, and takes the same steps: the key's hash picks a bucket word, and
/// the walk follows the links of 88-byte slots, which ascend by bit-reversed hash, to the key; then
/// it copies the 72-byte value out. It checks nothing, and has no sequence lock and no retry.
class FormatFloor {
 public:
  FormatFloor(Workload const& work, bool)
      : buckets_(fileOfTheTable(work, "buckets")), slots_(fileOfTheTable(work, "slots")) {
    numBuckets_ = buckets_.word(bucketCountAt + pairValueAt);
    require(std::has_single_bit(numBuckets_) &&
                buckets_.size() >= linksAt + std::size_t{numBuckets_} * linkSize,
            "the buckets file holds its links");
    require(slots_.word(valueSizeAt) == sizeof(Record) && slots_.word(slotSizeAt) == slotSize,
            "a slot holds one record");
    require(
        slots_.size() >= slotsAt + std::size_t{slots_.word(slotCountAt + pairValueAt)} * slotSize,
        "the slots file holds its slots");
  }

  Record get(Key const& key) const {
    U32 const hash = key.hash();
    U32 const reversedHash = Vesk::bitReverse(hash);
    std::byte const* link =
        buckets_.bytes() + linksAt + std::size_t{hash & (numBuckets_ - 1)} * linkSize;
    for (U32 next = MappedFile::load(link + pairValueAt); (next & markerBit) == 0;) {
      std::byte const* const slot = slots_.bytes() + slotsAt + std::size_t{next} * slotSize;
      U32 const slotHash = MappedFile::load(slot + reversedHashAt);
      if (slotHash == reversedHash && std::memcmp(slot + valueAt, &key, sizeof key) == 0) {
        Record record;
        std::memcpy(static_cast<void*>(&record), slot + valueAt, sizeof record);
        return record;
      }
      if (slotHash > reversedHash) break;
      next = MappedFile::load(slot + pairValueAt);
    }
    return {};
  }

 private:
  // Where the files keep what the walk needs. A pair is a version and then its value.
  static constexpr std::size_t pairValueAt = 4;
  static constexpr std::size_t bucketCountAt = 16;
  static constexpr std::size_t linksAt = 32;
  static constexpr std::size_t linkSize = 8;
  static constexpr std::size_t valueSizeAt = 144;
  static constexpr std::size_t slotSizeAt = 148;
  static constexpr std::size_t slotCountAt = 168;
  static constexpr std::size_t slotsAt = 264;
  static constexpr U32 slotSize = 88;
  static constexpr std::size_t reversedHashAt = 12;
  static constexpr std::size_t valueAt = 16;
  static constexpr U32 markerBit = 0x80000000;

  static std::filesystem::path fileOfTheTable(Workload const& work, char const* name) {
    for (auto const& entry : std::filesystem::recursive_directory_iterator(work.directory)) {
      if (entry.path().filename() == name) return entry.path();
    }
    require(false, "the table has its files");
    return {};
  }

  MappedFile buckets_;
  MappedFile slots_;
  U32 numBuckets_ = 0;
};

/// How a reader takes its keys, in the same order either way. While the keys are independent, the
/// processor can overlap the cache misses of several lookups.
enum class Keys { independent = 1, dependent };

/// The sum of the packet counts of all the keys' records.
template <class Store>
U64 lookUpAll(Store const& store, std::vector<Key> const& keys, Keys order) {
  U64 packets = 0;
  if (order == Keys::independent) {
    for (Key const& key : keys) packets += store.get(key).pktCount();
    return packets;
  }
  // Zero, but the compiler must not know it: then each key's place waits for the record before.
  U64 mask = 0;
  benchmark::DoNotOptimize(mask);
  std::size_t wait = 0;
  for (std::size_t next = 0; next < keys.size(); ++next) {
    U64 const count = store.get(keys[next + wait]).pktCount();
    packets += count;
    wait = count & mask;
  }
  return packets;
}

/// A process that waits for the word, opens the store, and then looks every key up each time that
/// it is told to. It answers with the time of one lookup.
template <class Store>
void serveLookups(Process const& parent, Workload const& work, U32 seed) {
  std::vector<Key> keys;
  for (Record const& record : work.inserts) keys.push_back(record.key());
  std::shuffle(keys.begin(), keys.end(), std::mt19937(seed));
  parent.receive();
  Store const store(work, false);
  while (auto const passes = static_cast<U64>(parent.receive())) {
    auto const order = static_cast<Keys>(parent.receive());
    U64 packets = 0;
    double const time = timeEach(passes * keys.size(), [&] {
      for (U64 pass = 0; pass < passes; ++pass) packets += lookUpAll(store, keys, order);
    });
    require(packets == passes * keys.size() * (keys.size() - 1) / 2, "every connection is found");
    parent.send(time);
  }
}

/// Tells a reader to look every key up that many times.
void ask(Process const& reader, U64 passes, Keys order = Keys::independent) {
  reader.send(static_cast<double>(passes));
  reader.send(static_cast<double>(order));
}

/// Tells a reader to open the store and to touch all of its pages.
void warmUp(Process const& reader) {
  reader.send(0);
  ask(reader, 1);
  reader.receive();
}

/// The time of one lookup, in one pass over all the keys.
double timeLookups(Process const& reader, Keys order) {
  ask(reader, 1, order);
  return reader.receive();
}

template <class Store>
Figures writeAll(Store& store, Workload const& work) {
  auto const time = [&](std::vector<Record> const& records) {
    return timeEach(records.size(), [&] {
      for (Record const& record : records) store.put(record);
    });
  };
  Figures figures;
  figures["insert"] = time(work.inserts);
  figures["overwrite"] = time(work.updates);
  return figures;
}

template <class Store>
Figures writeAndRead(U32 size) {
  Workload const work(size);
  Process const reader([&](Process& parent) { serveLookups<Store>(parent, work, 3); });
  Store store(work, true);
  Figures figures = writeAll(store, work);
  warmUp(reader);
  figures["lookup"] = timeLookups(reader, Keys::independent);
  reader.send(0);
  return figures;
}

/// The table's figures, with both ways of taking keys, and those of the floor beneath its lookups:
/// the same files, read in the same key order by the same loop.
Figures writeAndReadTable(U32 size) {
  Workload const work(size);
  Process const table([&](Process& parent) { serveLookups<OurTable>(parent, work, 3); });
  Process const floor([&](Process& parent) { serveLookups<FormatFloor>(parent, work, 3); });
  OurTable store(work, true);
  Figures figures = writeAll(store, work);
  for (auto const& [reader, name] : {std::pair{&table, "lookup"}, std::pair{&floor, "floor"}}) {
    warmUp(*reader);
    figures[name] = timeLookups(*reader, Keys::independent);
    figures[name + std::string("_dependent")] = timeLookups(*reader, Keys::dependent);
    reader->send(0);
  }
  return figures;
}

/// The time of one lookup by all the readers together, while the writer overwrites without pause.
Figures readBesideABusyWriter(U32 size) {
  constexpr U32 mostReaders = 4;
  constexpr U32 passes = 3;
  Workload const work(size);
  std::list<Process> readers;
  for (U32 seed = 0; seed < mostReaders; ++seed) {
    readers.emplace_back([&](Process& parent) { serveLookups<OurTable>(parent, work, seed); });
  }
  OurTable store(work, true);
  for (Record const& record : work.inserts) store.put(record);
  for (Process const& reader : readers) warmUp(reader);

  Figures figures;
  for (U32 const count : {1U, mostReaders}) {
    auto const end = std::next(readers.begin(), count);
    std::for_each(readers.begin(), end, [](Process const& reader) { ask(reader, passes); });
    for (U32 next = 0; !std::all_of(readers.begin(), end, std::mem_fn(&Process::hasSent));) {
      for (U32 burst = 0; burst < 1000; ++burst) store.put(work.updates[next++ % size]);
    }
    double lookupsPerNanosecond = 0;
    for (auto reader = readers.begin(); reader != end; ++reader) {
      lookupsPerNanosecond += 1 / reader->receive();
    }
    figures[count == 1 ? "one" : "four"] = 1 / lookupsPerNanosecond;
  }
  for (Process const& reader : readers) reader.send(0);
  return figures;
}

bool const registered =
    measure("table", writeAndReadTable) && measure("lmdb", writeAndRead<Lmdb<0>>) &&
    measure("lmdb_writemap", writeAndRead<Lmdb<MDB_WRITEMAP>>) &&
    measure("boost", writeAndRead<BoostMap>) && measure("readers", readBesideABusyWriter) &&
    compare("table lookup: time over the unchecked walk of its files", "", "table/lookup",
            "table/floor") &&
    compare("table lookup with waiting keys: time over the walk likewise", "",
            "table/lookup_dependent", "table/floor_dependent") &&
    compare("table lookup: time over the unchecked walk with waiting keys", "", "table/lookup",
            "table/floor_dependent") &&
    compare("table lookup: times as fast as LMDB", ">= 4", "lmdb/lookup", "table/lookup") &&
    compare("table lookup: times as fast as Boost.Interprocess", "> 1", "boost/lookup",
            "table/lookup") &&
    compare("table insert: times as fast as LMDB", ">= 2", "lmdb/insert", "table/insert") &&
    compare("table overwrite: times as fast as LMDB", ">= 4", "lmdb/overwrite",
            "table/overwrite") &&
    compare("table insert: times as fast as LMDB with MDB_WRITEMAP", "", "lmdb_writemap/insert",
            "table/insert") &&
    compare("table overwrite: times as fast as LMDB with MDB_WRITEMAP", "",
            "lmdb_writemap/overwrite", "table/overwrite") &&
    compare("table lookups of four readers over one's, writer busy", ">= 3.2", "readers/one",
            "readers/four");

}  // namespace
}  // namespace Bench
