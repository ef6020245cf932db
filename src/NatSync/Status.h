// How the session with the peer stands.
#pragma once

#include "NatSync/Advertised.h"

namespace Ip::Nat::Sync {

/// How far one of the trees that the two sides exchange has been mounted.
VESK_ENUMERATION(Ip::Nat::Sync, MountState, mountUnmounted, mountMounting, mountMounted,
                 mountFailed)

/// The session. A peer of a later version may know more states, so a received number that is no
/// literal is kept.
class Status : public Vesk::EntityOf<Status> {
  // Shorthand for the two text attributes below, the system name and the kernel device name.
  static constexpr auto inPieces = Vesk::Option::sentInPieces;
  // Stands on the session state and on the five mount states. Code that switches over one of them
  // therefore needs a branch for numbers outside the literals.
  static constexpr auto anyNumber = Vesk::Option::acceptsUnknown;

  // The defaults here differ from those in Config: shutdown starts true rather than false, and
  // connPort starts at 4532 rather than 0. State counts from 1, so init is 1, connecting 2 and
  // failed 6, and a zero is no literal. Of the linked entities only natVersion is a child; the
  // reboot information, the advertised trees and delAdvConn are references. The advertised and
  // recovered trees are const through this entity, while the discovered one can be changed.
  VESK_ENTITY(Ip::Nat::Sync, Status, .hasFactory = true, .createdInDirectory = true,
              .reportsIsNondestructing = true)
  VESK_NESTED_ENUMERATION(Ip::Nat::Sync, Status, State, init = 1, connecting, connected,
                          disconnecting, disconnected, failed)
  VESK_ATTRIBUTE(258, sysname, Sysname, Vesk::String8, {}, inPieces)
  VESK_ATTRIBUTE(259, remote, Remote, Keplo::IpAddr, {})
  VESK_ATTRIBUTE(260, connSrc, ConnSrc, Keplo::IpAddr, {})
  VESK_ATTRIBUTE(261, connPort, ConnPort, U16, natPortDefault())
  VESK_CONSTANT(262, natPortDefault, U16, 4532)
  VESK_ATTRIBUTE(263, localIntfId, LocalIntfId, Keplo::IntfId, {})
  VESK_ATTRIBUTE(264, kernelDevName, KernelDevName, Vesk::String8, {}, inPieces)
  VESK_ATTRIBUTE(265, localIntfUp, LocalIntfUp, bool, false)
  VESK_COUNTER(266, retry, Retry, U32)
  VESK_ATTRIBUTE(267, state, State, State, State::init, anyNumber)
  VESK_ATTRIBUTE(268, shutdown, Shutdown, bool, true)
  VESK_ATTRIBUTE(269, rootMountState, RootMountState, MountState, {}, anyNumber)
  VESK_ATTRIBUTE(270, versionMountState, VersionMountState, MountState, {}, anyNumber)
  VESK_CHILD(271, natVersion, NatVersion, Version)
  VESK_ATTRIBUTE(272, rebootMountState, RebootMountState, MountState, {}, anyNumber)
  VESK_REFERENCE(273, natRebootInfo, NatRebootInfo, RebootInfo)
  VESK_ATTRIBUTE(274, verCompatible, VerCompatible, bool, false)
  VESK_ATTRIBUTE(275, statusMountState, StatusMountState, MountState, {}, anyNumber)
  VESK_ATTRIBUTE(276, recoverMountState, RecoverMountState, MountState, {}, anyNumber)
  VESK_REFERENCE(277, advertisedStatus, AdvertisedStatus, AdvertisedStatus const)
  VESK_REFERENCE(278, discoveredStatus, DiscoveredStatus, AdvertisedStatus)
  VESK_REFERENCE(279, recoveredStatus, RecoveredStatus, AdvertisedStatus const)
  VESK_REFERENCE(280, delAdvConn, DelAdvConn, AdvertisedConnection)
  VESK_ATTRIBUTE(281, fsmEstablishedTime, FsmEstablishedTime, Vesk::Seconds, 0.0)
};

using Status_State__Type = Status::State__Type;

// A reference, so it names the same object as Vesk::factoryOf<Status> and makes no copy.
inline constexpr auto& statusFactory = Vesk::factoryOf<Status>;

}  // namespace Ip::Nat::Sync
