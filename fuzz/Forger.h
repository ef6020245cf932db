// A hostile peer, whose records follow the registry closely enough to be taken seriously.
#pragma once

#include "Registry.h"
#include "Vesk/runtime/Demuxer.h"

namespace Fuzz {

using NboAttrLog::Demuxer;

/// The adapters of a log's announced entities.
std::vector<StreamAdapter*> adaptersOf(Demuxer const& log);

/// Writes one record for `victim`, which it looks into to know the ids that are in use. Keys and
/// values mostly come from a small domain, so that they meet again.
class Forger {
 public:
  Forger(Script& script, Demuxer const& victim)
      : script_(script), victim_(victim), adapters_(adaptersOf(victim)) {}

  /// Of any kind; now and then damaged, or no record at all.
  std::vector<U8> record();
  /// An entity of any type that can travel, for the victim's own host.
  Ptr<Entity> entity();

 private:
  void putRoot(VeskType const& type);
  void putChange(StreamAdapter const& adapter);
  void putAttribute(VeskAttr const& attribute, bool removal);
  void putPiece();
  void putParameters(VeskType const& type);
  void putValue(VeskType const& type);
  void putText();
  void putBytes(std::string_view bytes);
  void begin(EntityId id, AttributeId attribute, U32 attachField = NboAttrLog::MsgHeader::change);
  EntityId anyId();
  EntityId idOf(VeskType const& type);
  EntityId newId();

  Script& script_;
  Demuxer const& victim_;
  std::vector<StreamAdapter*> const adapters_;
  Ptr<NboAttrLog::Out> const out_ = makePtr<NboAttrLog::Out>();
};

}  // namespace Fuzz
