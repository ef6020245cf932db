/*
 * Pins the byte layout of the table's records at compile time and ties each value type to the
 * unit's initialiser.
 */
#include "NatSyncMerla/AdvertisedConnection.h"

#include <cstddef>

#include "NatSyncMerla/NatSyncMerlaUnit.h"
#include "Vesk/model/ValueImpl.h"

namespace Ip::Nat::Sync::Merla {

// The record names this struct a friend, so that offsetof can reach its fields here.
struct FileLayout {
  using Record = AdvertisedConnection;
  static_assert(sizeof(AdvertisedConnectionKey) == 24 && sizeof(Record) == 72);
  static_assert(offsetof(Record, key_) == 0 && offsetof(Record, globalAddress_) == 24);
  static_assert(offsetof(Record, target_) == 32 && offsetof(Record, connMark_) == 36);
  static_assert(offsetof(Record, fullCone_) == 40 && offsetof(Record, addrOnly_) == 41);
  // The time fills bytes 44 to 51, an offset that only the 4-byte packing permits for an 8-byte
  // number.
  static_assert(offsetof(Record, lastActivityTime_) == 44 && offsetof(Record, tcpState_) == 52);
  static_assert(offsetof(Record, pktCount_) == 56 && offsetof(Record, pktCountReply_) == 64);
};

}  // namespace Ip::Nat::Sync::Merla

VESK_DEFINE_VALUE(Ip::Nat::Sync::Merla::AdvertisedConnectionKey, veskInitNatSyncMerla)
VESK_DEFINE_VALUE(Ip::Nat::Sync::Merla::AdvertisedConnection, veskInitNatSyncMerla)
