/*
 * Makes one entity equal to another through reflection, whatever their type. doCopyEntityAttrs
 * checks the pair, then copyAttributes walks the attributes of the source's type and hands those
 * that pass its tests to an AttributeCopy, which reads, compares and writes through attributeOp.
 * Attributes that create entities lead back into copyAttributes, so the copy descends through the
 * children, while a plain reference is only pointed at the same target. The filter reaches no
 * further than the top level, and the result that comes back up tells whether something was
 * written.
 */
#include "Cli/EntityCopy.h"

#include "Cli/SessionUnit.h"
#include "Vesk/model/EntityImpl.h"
#include "Vesk/runtime/ArgumentList.h"
#include "Vesk/runtime/Reflect.h"

VESK_DEFINE_ENTITY(Cli::Session::AttributeFilter, veskInitCliSession)
VESK_DEFINE_ENTITY(Cli::Session::EntityCopy, veskInitCliSession)

namespace Cli::Session {
namespace {

using namespace Vesk;
using Flags = VeskAttr::AttrFlags;
using Op = GenericIf::AttributeOp;

// Declared ahead because AttributeCopy and this function call each other.
bool copyAttributes(GenericIf& dst, GenericIf& src, AttributeFilter const* filter);

// A null adapter gives a null pointer, so two absent references compare as equal.
Entity const* entityOf(Ptr<GenericIf> const& adapter) {
  return adapter ? &adapter->as<Entity>() : nullptr;
}

// Neither argument may be null, and the type of `a` decides for both how they are compared.
bool areEqualValues(Ptr<GenericIf> const& a, Ptr<GenericIf> const& b) {
  // Reflection compares neither enumerations nor numbers of the model, but their text is exact.
  if (a->type()->isEnumType() || a->type()->valAttr()) return a->strRep() == b->strRep();
  return a->attributeOp({GenericIf::wholeValueId, Op::equal}, b, nullptr)->as<bool>();
}

/// The arguments that make another entity like this one.
Ptr<GenericIf> constructorArgumentsOf(Ptr<GenericIf> const& entity) {
  GenericIf::List arguments;
  // The order is that of the type's constructor parameters, as the list itself carries no names.
  for (Name const& parameter : entity->type()->constructorArgNameQ()) {
    arguments.genericIfEnq(entity->attribute(parameter));
  }
  return GenericIf::List_::GenericIf_Is(arguments);
}

/// The copy of one attribute. Each step says whether it has changed the destination.
class AttributeCopy {
 public:
  AttributeCopy(VeskAttr const& attribute, GenericIf& dst, GenericIf& src)
      : attribute_(attribute), dst_(dst), src_(src) {}

  // A collection first loses the keys that the source lacks, then takes each member of the source.
  // With keys 1 and 2 here and 2 and 3 there, 1 is deleted, 2 is compared and 3 is added. The
  // first loop steps on only after a deletion, so the iterator has to outlive the member it stands
  // on.
  bool run() const {
    if (!attribute_.keyType()) return copyMember(nullptr, apply(src_, Op::get, nullptr));
    bool changed = false;
    for (auto at = dst_.attributeIterator(attribute_.id()); at; ++at) {
      if (contains(src_, at.key())) continue;
      apply(dst_, Op::del, at.key());
      changed = true;
    }
    for (auto at = src_.attributeIterator(attribute_.id()); at; ++at) {
      changed |= copyMember(at.key(), at.object());
    }
    return changed;
  }

 private:
  /// Null for an attribute that is no collection.
  using Key = Ptr<GenericIf const>;

  Ptr<GenericIf> apply(GenericIf& entity, Op::OpId op, Key const& key,
                       Ptr<GenericIf> const& value = nullptr) const {
    return entity.attributeOp({attribute_.id(), op}, key, value);
  }
  bool contains(GenericIf& entity, Key const& key) const {
    return apply(entity, Op::contains, key)->as<bool>();
  }

  bool copyMember(Key const& key, Ptr<GenericIf> const& wanted) const {
    Ptr<GenericIf> const present = apply(dst_, Op::get, key);
    if (attribute_.flags().second & Flags::createsEntities) return copyChild(key, present, wanted);
    // References are equal if they lead to the same entity, values if their contents agree. In a
    // collection the key must be present as well, so that a missing member is added even when what
    // get yields for it equals the wanted value.
    bool const equal = attribute_.flags().first & Flags::holdsEntities
                           ? entityOf(present) == entityOf(wanted)
                           : areEqualValues(present, wanted) && (!key || contains(dst_, key));
    if (equal) return false;
    bool const carriesItsKey = !attribute_.keyAttrName().empty();
    apply(dst_, Op::set, carriesItsKey ? nullptr : key, wanted);
    return true;
  }

  bool copyChild(Key const& key, Ptr<GenericIf> const& present,
                 Ptr<GenericIf> const& wanted) const {
    if (present && wanted && entityOf(present)->veskIsSameInstance(*entityOf(wanted))) {
      return copyAttributes(*present, *wanted, nullptr);
    }
    // The old child goes first, since the new one may have to take its place under the same key.
    if (present) apply(dst_, Op::del, key);
    if (wanted) {
      auto const made = apply(dst_, Op::set, nullptr, constructorArgumentsOf(wanted));
      copyAttributes(*made, *wanted, nullptr);
    }
    // Deleting or making a child is a change; only null on both sides is none.
    return present || wanted;
  }

  // These are references only, so the attribute and both entities must outlive this object.
  VeskAttr const& attribute_;
  GenericIf& dst_;
  GenericIf& src_;
};

bool copyAttributes(GenericIf& dst, GenericIf& src, AttributeFilter const* filter) {
  bool changed = false;
  for (auto const& place : src.type()->attributeQ()) {
    VeskAttr const& attribute = *place.fwkValue();
    U32 const flags = attribute.flags().first;
    if (!(flags & Flags::changeable) || flags & Flags::ofFramework) continue;
    if (filter && filter->attributeName(attribute.name())) continue;
    // The compound assignment always evaluates its right side. Writing `changed || ...` would skip
    // the remaining attributes after the first change.
    changed |= AttributeCopy(attribute, dst, src).run();
  }
  return changed;
}

}  // namespace

bool EntityCopy::doCopyEntityAttrs(Ptr<Entity> const& dst, Ptr<Entity const> const& src,
                                   String8 path, Ptr<AttributeFilter const> const& filter) const {
  // The null checks come first, as the type checks after them dereference both pointers.
  if (!src) refuseCopy(path, "there is no source");
  if (!dst) refuseCopy(path, "there is no destination");
  if (dst->fwkType() != src->fwkType()) refuseCopy(path, "source and destination differ in type");
  if (!src->fwkType()->isEntity()) refuseCopy(path, "the registry does not know its attributes");
  // Observers of the destination may let go of the filter. The source is only read, but a
  // read-only view of it would yield references that cannot be stored.
  Ptr<AttributeFilter const> const heldFilter = filter.ptr();
  return copyAttributes(*reflect(dst), *reflect(const_cast<Entity&>(*src)), heldFilter.ptr());
}

void refuseCopy(String8 const& path, String8 const& reason) {
  throwRangeException("cannot copy '" + path + "': " + reason);
}

}  // namespace Cli::Session
