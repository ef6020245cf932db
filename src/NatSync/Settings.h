// What a system needs to open the link to its peer, and what it tells the peer about itself.
#pragma once

#include "Keplo/IntfId.h"
#include "Keplo/IpAddr.h"
#include "Nat/values/Enumerations.h"
#include "Vesk/model/DeclareEntity.h"

namespace Ip::Nat::Sync {

VESK_USING_VALUE_FUNCTIONS

/// A range of ports. Nothing requires the start to lie below the end, or either below 65536.
class PortRange : public Vesk::ValueOf<PortRange> {
  VESK_VALUE(Ip::Nat::Sync, PortRange)
  static constexpr Vesk::ValueOptions valueOptions{.ordered = false};
  VESK_VALUE_PARAMETER(2, startPort, U32)
  VESK_VALUE_PARAMETER(3, endPort, U32)
};

/// The settings of the link.
class Config : public Vesk::EntityOf<Config> {
  VESK_ENTITY(Ip::Nat::Sync, Config, .hasFactory = true, .createdInDirectory = true)
  VESK_ATTRIBUTE(258, description, Description, Vesk::String8, {}, Vesk::Option::sentInPieces)
  VESK_ATTRIBUTE(259, sysname, Sysname, Vesk::String8, defaultSysname(), Vesk::Option::sentInPieces)
  VESK_CONSTANT(260, defaultSysname, Vesk::String8, "zq")
  VESK_ATTRIBUTE(261, remote, Remote, Keplo::IpAddr, {})
  VESK_ATTRIBUTE(262, localIntfId, LocalIntfId, Keplo::IntfId, {})
  VESK_ATTRIBUTE(263, connPort, ConnPort, U16, 0)
  VESK_ATTRIBUTE(264, portRange, PortRange, PortRange, {})
  VESK_ATTRIBUTE(265, peerExpiryPeriod, PeerExpiryPeriod, U16, peerExpiryPeriodDefault())
  VESK_CONSTANT(266, peerExpiryPeriodDefault, U16, 3600)
  VESK_ATTRIBUTE(267, shutdown, Shutdown, bool, shutdownDefault())
  VESK_CONSTANT(268, shutdownDefault, bool, false)
};

/// The versions of the protocol that a system speaks. Nothing relates the two bounds.
class Version : public Vesk::EntityOf<Version> {
  VESK_ENTITY(Ip::Nat::Sync, Version, .hasFactory = true, .createdInDirectory = true)
  VESK_ATTRIBUTE(258, minVersion, MinVersion, U32, minVersionDefault())
  VESK_CONSTANT(259, minVersionDefault, U32, 1)
  VESK_ATTRIBUTE(260, maxVersion, MaxVersion, U32, maxVersionDefault())
  VESK_CONSTANT(261, maxVersionDefault, U32, 1)
};

/// Whether a system has rebooted.
class RebootInfo : public Vesk::EntityOf<RebootInfo> {
  VESK_ENTITY(Ip::Nat::Sync, RebootInfo, .hasFactory = true, .createdInDirectory = true)
  VESK_ATTRIBUTE(258, reboot, Reboot, bool, true)
};

inline constexpr auto& configFactory = Vesk::factoryOf<Config>;
inline constexpr auto& versionFactory = Vesk::factoryOf<Version>;
inline constexpr auto& rebootInfoFactory = Vesk::factoryOf<RebootInfo>;

}  // namespace Ip::Nat::Sync
