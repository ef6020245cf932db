/*
 * Checks the table of advertised connections that an entity can keep in shared files: the layout
 * and text forms of its records, the counters and notifications of its mutators, the passage of
 * changes from a writer to a shadow, and access by reflection. The shared tables are opened with
 * init below a scratch directory. A shadow's observers hear of the writer's changes while settle
 * runs the event loop. A Diary notes the ports it hears of and can run one callback from inside a
 * notification, which is how the tests provoke re-entrance.
 */
#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>

#include "NatSyncMerla/NatSyncMerla.h"
#include "ScratchDirectory.h"
#include "Vesk/ReflectionTesting.h"
#include "Vesk/model/RegistryText.h"

namespace Ip::Nat::Sync::Merla {
namespace {

using namespace Vesk;
using namespace Vesk::Testing;
using Key = AdvertisedConnectionKey;
using Keplo::IpAddr;
using enum ::Merla::MerlaType;

// Numbers by which reflection reaches the table and its control. The registry text checked below
// contains the same two.
constexpr AttributeId table = 258;
constexpr AttributeId control = 259;

// Only the source port varies, so it alone tells two of these keys apart.
Key key(U16 port) {
  return {Keplo::IntfId("Ethernet1"),
          Keplo::ConnTuple(IpAddr(0x0A000001), IpAddr(0x14000002), port, 80, 6)};
}

// Apart from the time, everything but the key is fixed, so two records of the same port and time
// are equal.
AdvertisedConnection record(U16 port, Seconds time = 1.5) {
  return {key(port),
          Keplo::IpAndPort(IpAddr(0x01020304), 5),
          NatTarget::destination,
          6U,
          true,
          false,
          time,
          U8{7},
          ~0ULL,
          9ULL};
}

/// Writes down the port of each key that it hears of, and then does what `react` says.
class Diary : public AdvertisedStatus::Notifiee {
 public:
  using AdvertisedStatus::Notifiee::Notifiee;

  void onAdvertisedConnection(Key const& changed) override {
    heard_ += std::to_string(changed.connTuple().srcPort()) + " ";
    // Emptying react before the call makes a reaction run once, even if it causes another
    // notification. It also keeps the function alive in a local while it runs, whatever it does to
    // this observer.
    if (auto const once = std::exchange(react, {})) once();
  }
  std::string take() { return std::exchange(heard_, {}); }

  std::function<void()> react;

 private:
  std::string heard_;
};

// The scratch directory is a member, so the base directory is set before a test body opens its
// first table.
class AdvertisedTable : public testing::Test {
 protected:
  static Ptr<AdvertisedStatus> opened(::Merla::MerlaType mode, char const* name = "sync") {
    auto status = advertisedStatusFactory(name);
    // The last argument is the table's maximum size, which the reflection test at the end reads
    // back as maxSize.
    status->advertisedConnection().init(mode, false, 100);
    return status;
  }

  /// The calls of Is, Del and Notify since this was last asked.
  std::array<U64, 3> calls() {
    // Gives the differences from the previous call. A fixture starts with totals of zero, so its
    // first call takes in whatever was counted before; a test therefore calls this once and
    // ignores the result before it counts.
    std::array<U64, 3> since{};
    for (int i = 0; std::string const suffix : {"Is", "Del", "Notify"}) {
      U64 const total = *Zorv::writer().counter(Zorv::CounterKey("advertisedConnection" + suffix));
      since[i] = total - std::exchange(totals_[i], total);
      ++i;
    }
    return since;
  }
  using Calls = std::array<U64, 3>;

  ScratchDirectory directory;

 private:
  Calls totals_{};
};

TEST(AdvertisedValues, HaveTheirTextFormsAndReadThemBack) {
  String8 const text =
      "Value('Ip::Nat::Sync::Merla::AdvertisedConnection', ** {'key': "
      "Value('Ip::Nat::Sync::Merla::AdvertisedConnectionKey', ** {'intfId': 'Ethernet1', "
      "'connTuple': '10.0.0.1:1 > 20.0.0.2:80 proto 6'}), 'globalAddress': '1.2.3.4:5', "
      "'target': 'destination', 'connMark': 6, 'fullCone': True, 'addrOnly': False, "
      "'lastActivityTime': 1.5, 'tcpState': 7, 'pktCount': 18446744073709551615, "
      "'pktCountReply': 9})";
  // The text must survive the round trip without loss: pktCount is the largest U64 and appears
  // with all its digits.
  EXPECT_EQ(valueToStrep(record(1)), text);
  EXPECT_EQ(strepToValue<AdvertisedConnection>(text), record(1));
  static_assert(!WiredValue<Key> && !WiredValue<AdvertisedConnection>);
}

TEST(AdvertisedValues, PaddingIsZeroAndMeansNothingAndAnyByteIsAFlag) {
  alignas(AdvertisedConnection) U8 bytes[sizeof(AdvertisedConnection)];
  // Filling the storage with ones first exposes any padding byte that construction leaves alone.
  // The offsets checked below follow from the record's layout and must be worked out again when a
  // field is added, moved or resized.
  std::memset(bytes, 0xFF, sizeof bytes);
  auto const* const made = new (bytes) AdvertisedConnection(record(1));
  for (int const offset : {22, 23, 30, 31, 42, 43, 53, 54, 55}) {
    // Each padding byte is set back to 0xFF after its check, so the comparison below also proves
    // that padding is ignored.
    EXPECT_EQ(std::exchange(bytes[offset], 0xFF), 0) << offset;
  }
  // This byte is fullCone, which record() sets. Any nonzero byte counts as true, so 0x80 must
  // still compare equal.
  bytes[40] = 0x80;
  EXPECT_EQ(*made, record(1));
  // NaN differs from itself, and the record's comparison passes that on: a record with such a time
  // does not even equal itself.
  auto const never = record(1, std::numeric_limits<double>::quiet_NaN());
  EXPECT_NE(never, never);
}

TEST(AdvertisedValues, OnlyTheKeyIsOrderedAndItsHashIsACall) {
  auto const adapter = reflect(key(1), true);
  AttributeId const hash = adapter->attributeId("hash");
  // A method is invoked by a get with a list of arguments. The empty list works, a surplus
  // argument is refused under the method's name, and a missing list is a type error that names the
  // list type.
  EXPECT_EQ(call(adapter, hash, Op::get, listOf())->as<U32>(),
            key(1).intfId().hash() ^ key(1).connTuple().hash());
  EXPECT_EQ(refusal<UnknownArgException>(adapter, hash, Op::get, listOf(1U)), "hash");
  EXPECT_EQ(refusal<TypeException>(adapter, hash, Op::get), "Vesk::GenericIf::List_");
  EXPECT_TRUE(call(adapter, 0, Op::less, reflect(key(2)))->as<bool>());
  // The interface outweighs the tuple: port 2 on Ethernet1 comes before port 1 on Ethernet2.
  EXPECT_LT(key(2), Key(Keplo::IntfId("Ethernet2"), key(1).connTuple()));
  EXPECT_ANY_THROW(call(reflect(record(1)), 0, Op::less, reflect(record(2))));
}

TEST(AdvertisedValues, TheThreeTypesAreDeclaredToTheRegistry) {
  auto const declared = [](char const* name) {
    return registryText(
        IntrospectionReactor::global()->type("Ip::Nat::Sync::Merla::" + String8(name)));
  };
  EXPECT_EQ(declared("AdvertisedConnectionKey"),
            "(intfId Keplo::IntfId, connTuple Keplo::ConnTuple)\n"
            "2 intfId IntfId 220109 40000400 2\n"
            "3 connTuple ConnTuple 220109 40000400 2\n"
            "4 hash U32 20001 400 8");
  EXPECT_TRUE(declared("AdvertisedConnection")
                  .starts_with("(key Ip::Nat::Sync::Merla::AdvertisedConnectionKey, globalAddress "
                               "Keplo::IpAndPort, target Ip::Nat::NatTarget, connMark U32, "
                               "fullCone bool, addrOnly bool, lastActivityTime Vesk::Seconds, "
                               "tcpState U8, pktCount U64, pktCountReply U64)\n"));
  EXPECT_TRUE(declared("AdvertisedConnection").ends_with("11 pktCountReply U64 220109 40000400 2"));
  std::string const status = declared("AdvertisedStatus");
  // Compares from attribute 6 to the end, so earlier lines may change freely. If that line were
  // missing, substr would throw and fail the test.
  EXPECT_EQ(status.substr(status.find("\n6 ")),
            "\n6 isNondestructing bool 2043 0 0"
            "\n258 advertisedConnection AdvertisedConnection[AdvertisedConnectionKey key] "
            "1a20143 400 22"
            "\n259 advertisedConnectionControl CollectionControl 20001 400 8");
}

TEST_F(AdvertisedTable, MutatorsCountEveryCallAndNeverCompare) {
  auto const status = advertisedStatusFactory("sync");
  auto const diary = makePtr<Diary>(status);
  calls();
  // Two equal Is calls are both counted and announced. The newAdvertisedConnection call is
  // neither, so port 2 is absent from the diary. The slot from directWrite is filled in place, and
  // its commit counts and notifies as an Is does, which makes three of each.
  status->advertisedConnectionIs(record(1));
  status->advertisedConnectionIs(record(1));
  status->newAdvertisedConnection(record(2));
  auto& inPlace = status->advertisedConnection().directWrite(key(3));
  inPlace = record(3);
  status->advertisedConnectionCommit(&inPlace);
  EXPECT_EQ(diary->take(), "1 1 3 ");
  EXPECT_EQ(calls(), (Calls{3, 0, 3}));
  EXPECT_EQ(status->advertisedConnection(key(3)), record(3));

  // Deleting an absent key or through an empty iterator still counts as a Del, but notifies nobody
  // and returns a record that tests false.
  EXPECT_TRUE(!status->advertisedConnectionDel(key(4)));
  EXPECT_TRUE(
      !status->advertisedConnectionDel(AdvertisedStatus::AdvertisedConnectionMap::Iterator()));
  EXPECT_EQ(calls(), (Calls{0, 2, 0}));

  // The reaction deletes port 2 while the deletion of port 1 is being announced. The outer call
  // must still return the record of port 1, although the table has changed again underneath it.
  diary->react = [&] { status->advertisedConnectionDel(key(2)); };
  EXPECT_EQ(status->advertisedConnectionDel(key(1)), record(1));
  EXPECT_EQ(diary->take(), "1 2 ");

  // Port 3 is left over from above and is replaced, so the table holds 500 records. DelAll counts
  // and announces each of them singly.
  for (U16 port = 0; port < 500; ++port) status->newAdvertisedConnection(record(port));
  calls();
  status->advertisedConnectionDelAll();
  EXPECT_EQ(calls(), (Calls{0, 500, 500}));
  EXPECT_EQ(status->advertisedConnectionCount(), 0U);

  // The attempt is counted before permission is refused, hence one Is without a Notify.
  EXPECT_THROW(opened(reader)->advertisedConnectionIs(record(1)), Oskel::NoPermissionException);
  EXPECT_EQ(calls(), (Calls{1, 0, 0}));
  EXPECT_THROW(Zorv::CounterKey("a b"), Oskel::AssertException);
}

TEST_F(AdvertisedTable, AShadowsObserversHearOfTheWritersChanges) {
  auto const source = opened(writer);
  auto const copy = opened(shadow);
  auto const diary = makePtr<Diary>(copy);
  Reports reports(reflect(copy));
  source->advertisedConnectionIs(record(1));
  // The writer's change reaches the shadow's observers through the event loop, so it must run
  // before the diary is read.
  settle();
  EXPECT_EQ(diary->take(), "1 ");
  EXPECT_EQ(reports.lastKey->as<Key>(), key(1));
  EXPECT_EQ(copy->advertisedConnection(key(1)), record(1));
  EXPECT_FALSE(copy->veskHasAttrLogInterface());

  std::ifstream slots(directory.path() + "/sync/advertisedConnection/slots");
  std::string const bytes{std::istreambuf_iterator<char>(slots), {}};
  // Reads zero-terminated texts at two fixed places of the slots file: the record's type and then
  // the entity's. A file that is too short makes at() throw.
  EXPECT_STREQ(&bytes.at(16), "Ip::Nat::Sync::Merla::AdvertisedConnection");
  EXPECT_STREQ(&bytes.at(80), "Ip::Nat::Sync::Merla::AdvertisedStatus");
}

TEST_F(AdvertisedTable, AnObserverMayDropTheShadowThatCallsIt) {
  auto const source = opened(writer);
  // The shadow is kept by the diary alone, since opened's result is a temporary. Letting go of the
  // notifier in the callback thus ends the shadow during its own notification: port 2 goes unheard
  // and the writer is left with no reader.
  auto const diary = makePtr<Diary>(opened(shadow));
  diary->react = [&] { diary->notifierIs(nullptr); };
  source->advertisedConnectionIs(record(1));
  source->advertisedConnectionIs(record(2));
  settle();
  EXPECT_EQ(diary->take(), "1 ");
  EXPECT_EQ(source->advertisedConnection().writerCounters().connectedReaders, 0U);
}

TEST_F(AdvertisedTable, LivesWhereItsEntityIsPlacedAndIsClosedWhenThatMoves) {
  auto const dir = makePtr<Dir>("..");
  auto const status = opened(writer, "..");
  auto& connections = status->advertisedConnection();
  EXPECT_EQ(connections.merlaName(), "../advertisedConnection");
  status->advertisedConnectionIs(record(1));

  // Placing the entity changes the table's name and closes it. Status and count fall to 0 until
  // init opens it again under the new name.
  dir->entityIs(status);
  EXPECT_EQ(connections.merlaName(), "/../../advertisedConnection");
  EXPECT_EQ(connections.mountStatus(), 0U);
  EXPECT_EQ(status->advertisedConnectionCount(), 0U);
  connections.init(writer, false, 100);
  EXPECT_EQ(connections.mountStatus(), 1U);
  // As a path component ".." would mean the parent directory, so the files lie below escaped names
  // instead.
  std::string const files = directory.path() + "/%2e%2e/%2e%2e/advertisedConnection";
  EXPECT_TRUE(std::filesystem::exists(files + "/fenix"));

  // Removal from the directory closes the table again, so the write is refused. After cleanup the
  // files are gone, yet the entity cannot be placed a second time.
  dir->entityDel("..");
  EXPECT_THROW(status->advertisedConnectionIs(record(1)), Oskel::NoPermissionException);
  connections.cleanup();
  EXPECT_FALSE(std::filesystem::exists(files));
  EXPECT_EQ(errorOf<Oskel::InvalidInitializeException>([&] { dir->entityIs(status); }),
            "Entity .. already initialized");
}

TEST_F(AdvertisedTable, AnObserverMayReopenTheShadowThatAPlacementCloses) {
  auto const dir = makePtr<Dir>("dir");
  auto const former = opened(writer);
  former->advertisedConnectionIs(record(1));
  auto const copy = opened(shadow);
  auto const diary = makePtr<Diary>(copy);
  // Closing the shadow announces port 1, so this runs inside entityIs and opens the table again
  // under its new name.
  diary->react = [&] { copy->advertisedConnection().init(shadow, false, 0); };
  dir->entityIs(copy);

  // This is the name that copy has after its placement. The shadow was reopened before this writer
  // existed and still hears of port 2.
  auto const source = opened(writer, "dir/sync");
  source->advertisedConnectionIs(record(2));
  settle();
  EXPECT_EQ(diary->take(), "1 2 ");
}

TEST_F(AdvertisedTable, IsReadChangedAndWalkedByReflection) {
  auto const adapter = AdvertisedStatus::_fwkType()->genericIf(listOf(Name("sync")).ptr(), false);
  Reports reports(adapter);
  EXPECT_FALSE(adapter->attributeIteratorConst(table));
  // Port 2 is set twice, so three sets leave two records. The table's changeCount stays 0 all the
  // same.
  for (U16 const port : {1, 2, 2}) call(adapter, table, Op::set, nullptr, reflect(record(port)));
  EXPECT_EQ(reports.lastKey->as<Key>(), key(2));
  EXPECT_EQ(call(adapter, table, Op::count)->as<U32>(), 2U);
  EXPECT_EQ(call(adapter, table, Op::changeCount)->as<U32>(), 0U);
  EXPECT_EQ(call(adapter, table, Op::get, reflect(key(1)))->as<AdvertisedConnection>(), record(1));
  // An absent key gives a record that tests false, not a null adapter.
  EXPECT_TRUE(!call(adapter, table, Op::get, reflect(key(3)))->as<AdvertisedConnection>());
  EXPECT_FALSE(call(adapter, table, Op::contains, reflect(key(3)))->as<bool>());

  auto first = adapter->attributeIteratorConst(table);
  EXPECT_EQ(first.object()->as<AdvertisedConnection>().key(), first.key()->as<Key>());
  EXPECT_EQ(keysFrom(adapter->attributeIteratorKeyConst(table, first.key())), keysFrom(first));
  // The order of the walk is left open; keys are counted by the one opening brace in the text of
  // each.
  EXPECT_EQ(std::ranges::count(keysFrom(first), '{'), 2);
  EXPECT_FALSE(adapter->attributeIteratorKeyConst(table, reflect(key(3))));

  EXPECT_EQ(call(adapter, table, Op::del, reflect(key(1)))->as<AdvertisedConnection>(), record(1));
  EXPECT_EQ(refusal<TypeException>(adapter, table, Op::get), "key");
  EXPECT_EQ(refusal<TypeException>(adapter, table, Op::set), "advertisedConnection");
  EXPECT_EQ(refusal<UnknownArgException>(adapter, control, Op::get, listOf(1U)),
            "advertisedConnectionControl");
}

TEST_F(AdvertisedTable, IsControlledByReflectionEvenAfterTheEntityIsLetGo) {
  auto status = advertisedStatusFactory("sync");
  // Both controls are taken before the last reference to the entity is dropped, and must go on
  // working afterwards. Constness comes from the view through which each was obtained.
  auto const writable = call(reflect(status), control, Op::get, listOf());
  auto const readOnly = call(reflect(status, true), control, Op::get, listOf());
  status = nullptr;
  auto const invoke = [](Ptr<GenericIf> const& adapter, char const* name, auto... arguments) {
    return call(adapter, adapter->attributeId(name), Op::get, listOf(arguments...));
  };
  EXPECT_THROW(invoke(readOnly, "init", 0U, false, 50U), ConstException);
  invoke(writable, "init", 0U, false, 50U);
  // The read-only control refuses init but sees what the writable one did, as both lead to the
  // same table.
  EXPECT_EQ(invoke(readOnly, "maxSize")->as<U32>(), 50U);
  EXPECT_EQ(invoke(readOnly, "merlaName")->as<String8>(), "sync/advertisedConnection");
  EXPECT_EQ(writable->as<VeskMerla::CollectionControl>()->writerCounters().mounterNotifications,
            1U);
}

}  // namespace
}  // namespace Ip::Nat::Sync::Merla
