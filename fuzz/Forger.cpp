/*
 * Forges what a peer could send to a Demuxer, guided by the script and by the entities that the
 * victim's log already knows. record() frames a root, the removal of a root or a change to a known
 * entity, and the put methods append the body to out_ in call order, recursing through the types
 * of parameters, attributes and fields. Adapters hold ids as the victim sees them, so these are
 * turned round before they are written. Nothing here empties out_, and adapters_ is read once at
 * construction, so a Forger serves a single record() or entity().
 */
#include "Forger.h"

#include "Keplo/ConnTuple.h"
#include "Keplo/IntfId.h"
#include "Vesk/runtime/Wire.h"

namespace Fuzz {
namespace {

using NboAttrLog::MsgHeader;
using NboAttrLog::Out;

/// Ids beyond this are not looked for.
constexpr U64 serialLimit = 256;

EntityId peersId(U64 serial) { return EntityId::assigned(serial).seenFromOtherEnd(); }

// Types without a logged attribute are left out. The list is built at the first call and then
// kept.
Types const& travellingTypes() {
  static Types const types = [] {
    Types all = allTypes();
    std::erase_if(all, [](auto* type) { return attributesOf(*type, Flags::logged).empty(); });
    return all;
  }();
  return types;
}

/// The size on the wire of `type` if it is one of the T, and otherwise 0.
template <class... T>
std::size_t sizeAmong(VeskType const& type) {
  // Measuring a default value with the real encoder spares a table of sizes that would have to
  // follow it.
  Out out;
  ((&type == typeOf<T>() ? writeValue(out, T()) : void()), ...);
  return out.size();
}

/// 0 unless the type is a fixed number of bytes.
std::size_t fixedSizeOf(VeskType const& type) {
  using namespace Keplo;
  if (type.isEnumType()) return sizeof(U32);
  // A fixed-size type missing from this list yields 0, and putValue() then treats it as a
  // composite value or fails.
  return sizeAmong<bool, U8, U16, U32, U64, Seconds, IpAddr, IpAndPort, IpAddrWithFullMask,
                   ConnTuple, IntfId>(type);
}

}  // namespace

std::vector<StreamAdapter*> adaptersOf(Demuxer const& log) {
  std::vector<StreamAdapter*> found;
  // Counts down to stop the search early. An adapter without an initialised id counts as seen but
  // is not returned.
  std::size_t unseen = log.reactorCount();
  for (U64 serial = 1; unseen != 0 && serial <= serialLimit; ++serial) {
    for (EntityId const id : {EntityId::assigned(serial), peersId(serial)}) {
      StreamAdapter* const adapter = log.reactor(id);
      if (adapter) --unseen;
      if (adapter && adapter->entityIdInitialized()) found.push_back(adapter);
    }
  }
  return found;
}

std::vector<U8> Forger::record() {
  if (adapters_.empty() || script_.oneIn(16)) {
    putRoot(*script_.favour(travellingTypes()));
  } else if (script_.oneIn(16)) {
    begin(EntityId::channel(), -FrameworkAttribute::root);
    out_ << anyId();
  } else {
    putChange(*script_.pick(adapters_));
  }
  out_->tokenIs(Out::TransactToken::end);

  // Damage is done to a copy. Since below() draws one byte, it strikes only the first 256 bytes.
  std::vector<U8> bytes(out_->bytes().begin(), out_->bytes().end());
  while (script_.oneIn(32)) bytes[script_.below(bytes.size())] = script_.byte();
  // Cuts off at least one byte, and may leave nothing.
  if (script_.oneIn(128)) bytes.resize(script_.below(bytes.size()));
  return bytes;
}

Ptr<Entity> Forger::entity() {
  VeskType const& type = *script_.favour(travellingTypes());
  putParameters(type);
  // No header was begun, so out_ holds the constructor parameters alone. They may be out of range,
  // which the caller has to expect.
  return type.newEntity(makePtr<NboAttrLog::In>(out_->bytes()), {}, 1, nullptr);
}

void Forger::putRoot(VeskType const& type) {
  begin(EntityId::channel(), FrameworkAttribute::root);
  out_->currentPayloadSectionIs(Out::PayloadSection::type);
  if (script_.oneIn(32)) putText();
  out_ << type.fullTypeName();
  out_->currentPayloadSectionIs(Out::PayloadSection::parameters);
  putParameters(type);
  out_->currentPayloadSectionIs(Out::PayloadSection::entityId);
  out_ << newId();
}

void Forger::putChange(StreamAdapter const& adapter) {
  EntityId const id = adapter.entityId();
  VeskType const& type = *adapter.veskNotifierEntity()->fwkType();
  Attributes attributes = attributesOf(type, Flags::collection);
  // Collections are preferred, and about one time in three any logged attribute may be chosen
  // instead.
  if (attributes.empty() || script_.oneIn(3)) attributes = attributesOf(type, Flags::logged);
  VeskAttr const& attribute = *script_.favour(attributes);
  bool const hasChildren = has(attribute, Flags::createsEntities);
  // A reference needs a target of its type, which chance would seldom bring.
  if (attribute.valueType()->isEntity() && script_.oneIn(hasChildren ? 16 : 3)) {
    return putRoot(*attribute.valueType());
  }
  // Only a child or a collection member can be removed, and the negated attribute id says so.
  bool const removal = (hasChildren || attribute.keyType()) && script_.oneIn(4);
  AttributeId const sign = removal ? -1 : 1;

  switch (script_.below(16)) {
    case 1:
    case 2:
      // A marker carries no key or value, hence the return before putAttribute().
      begin(id, attribute.id(), MsgHeader::marker);
      out_->put(static_cast<U8>(script_.below(3)));
      out_->put(U32{0});
      return;
    case 3:
      begin(id, FrameworkAttribute::syncMode);
      out_ << script_.below(3);
      return;
    case 4:
      begin(id, sign * FrameworkAttribute::wrapped);
      out_->put(U16{8});
      out_->put(static_cast<U16>(script_.oneIn(4) ? script_.byte() : 0));
      out_ << attribute.id();
      if (!removal) out_ << U32{0};
      break;
    default:
      begin(id, sign * attribute.id(),
            hasChildren && !removal ? MsgHeader::attach : MsgHeader::change);
  }
  putAttribute(attribute, removal);
}

void Forger::putAttribute(VeskAttr const& attribute, bool removal) {
  VeskType const& type = *attribute.valueType();
  VeskType const* const key = attribute.keyType();
  if (removal) {
    if (key) putValue(*key);
  } else if (has(attribute, Flags::createsEntities)) {
    putParameters(type);
    out_ << newId();
  } else if (!key && &type == typeOf<String8>()) {
    putPiece();
  } else {
    // The key goes ahead of the value only if the attribute names no key attribute.
    if (key && attribute.keyAttrName().empty()) putValue(*key);
    putValue(type);
  }
}

void Forger::putPiece() {
  constexpr U32 lengths[] = {0, 1, 2, 40'000};
  U32 const offset = script_.pick(lengths);
  U32 const size = script_.pick(lengths);
  // The total is never less than offset plus size, so the piece always fits: offset 2, size 1 and
  // a further 40,000 give 40,003.
  out_->put(offset + size + script_.pick(lengths));
  out_->put(offset);
  out_->putString(std::string(size, static_cast<char>(script_.byte())));
}

void Forger::putParameters(VeskType const& type) {
  for (Name const& name : type.constructorArgTypeQ()) {
    putValue(*IntrospectionReactor::global()->type(name));
  }
}

void Forger::putValue(VeskType const& type) {
  if (type.isEntity() || &type == typeOf<Entity>()) {
    out_ << (script_.oneIn(16) ? EntityId() : idOf(type));
  } else if (&type == typeOf<String8>() || &type == typeOf<Name>()) {
    putText();
  } else if (std::size_t const size = fixedSizeOf(type)) {
    U8 const choice = script_.byte();
    // 16 of the 256 choices give arbitrary bytes. Otherwise all but the last byte are zero: choice
    // 7 for a U32 gives 0, 0, 0, 3, and for an enum 0, 0, 0, 1.
    if (choice >= 240) return putBytes(script_.bytes(size));
    putBytes(std::string(size - 1, '\0'));
    out_->put(static_cast<U8>(choice % (type.isEnumType() ? 2 : 4)));
  } else if (type.isValue()) {
    for (VeskAttr const* const field : attributesOf(type, Flags::stored)) {
      if (!field->keyType()) {
        putValue(*field->valueType());
        continue;
      }
      while (script_.oneIn(2)) {
        putValue(*field->keyType());
        putValue(*field->valueType());
      }
      // The default key ends a collection, and is what a script gives at its end.
      Script none({});
      // A second Forger has its own out_ and draws from the empty script, so the current script is
      // not consumed.
      Forger defaults(none, victim_);
      defaults.putValue(*field->keyType());
      for (U8 const byte : defaults.out_->bytes()) out_->put(byte);
    }
  } else {
    fail("the forger does not know the wire form of " + String8(type.name()));
  }
}

void Forger::putText() {
  // The usual text is one of four, from empty to "aaa", so that names coincide.
  out_->putString(script_.oneIn(16) ? script_.bytes(script_.below(16))
                                    : std::string(script_.below(4), 'a'));
}

void Forger::putBytes(std::string_view bytes) {
  std::copy(bytes.begin(), bytes.end(), out_->extend(bytes.size()));
}

void Forger::begin(EntityId id, AttributeId attribute, U32 attachField) {
  out_->nextHeaderIs({id.seenFromOtherEnd(), attribute, 1, 0, attachField});
}

EntityId Forger::anyId() {
  if (adapters_.empty() || script_.oneIn(16)) return EntityId(script_.byte());
  return script_.pick(adapters_)->entityId().seenFromOtherEnd();
}

// Only an exact match of type counts, not a derived one. Without any, the id is arbitrary, so that
// wrongly typed references occur too.
EntityId Forger::idOf(VeskType const& type) {
  auto fitting = adapters_;
  std::erase_if(fitting,
                [&](auto* each) { return each->veskNotifierEntity()->fwkType() != &type; });
  if (fitting.empty() || script_.oneIn(16)) return anyId();
  return script_.pick(fitting)->entityId().seenFromOtherEnd();
}

// Takes the first serial that the victim has not seen announced, written from the peer's own side
// and so not turned round. With 1 and 2 announced it gives 3; the search stops at serialLimit,
// whether or not that one is taken.
EntityId Forger::newId() {
  if (script_.oneIn(8)) return anyId();
  U64 serial = 1;
  while (serial < serialLimit && victim_.wasAnnounced(peersId(serial))) ++serial;
  return EntityId::assigned(serial);
}

}  // namespace Fuzz
