// The descriptor of a type: what the framework needs to handle the type without knowing it.
#pragma once

#include <vector>

#include "Vesk/LinkQueue.h"
#include "Vesk/runtime/Entity.h"
#include "Vesk/runtime/GenericIf.h"
#include "Vesk/runtime/VeskAttr.h"

namespace Vesk {

class Dir;

/// There is one for each type, reached through `_fwkType()`, and it is never destroyed. Its size,
/// flags, parameters and attributes are there only once the type has been declared to the registry.
class VeskType : public PtrInterface {
 public:
  enum class VeskTypeFlags : U64 {
    none = 0,
    isValue = 1ULL << 0,
    isEnumType = 1ULL << 4,
    isEntity = 1ULL << (32 + 27),
    hasGenericIfSupport = 1ULL << (32 + 29),
  };

  /// A place in the queue of attributes; places are numbered in the order of their making.
  class VeskAttributeQ : public QueueMember<Ptr<VeskAttr>> {
   public:
    VeskAttributeQ(unsigned key, Ptr<VeskAttr> attribute)
        : QueueMember(std::move(attribute)), key_(key) {}
    unsigned fwkQkey() const { return key_; }

   private:
    unsigned key_;
  };
  using AttributeQueue = LinkQueue<VeskAttributeQ, unsigned, VeskAttr>;

  /// `outer` is the type in whose scope this one stands, if that is to be known.
  VeskType(Name shortName, VeskType* outer, VeskType* base, VeskTypeFlags const& flags = {});

  /// Makes a new descriptor last for ever, and enters it among those derived from its base.
  /// `cache` is set first, so whatever this leads to already finds it there.
  static VeskType* keep(VeskType*& cache, VeskType* created);

  Name const& name() const { return attrScope_->name(); }
  /// Empty until it has been bound.
  Name const& fullTypeName() const { return fullTypeName_; }
  /// Binds a full name to a type, in place of any other type that bore it.
  static void typeNodeIs(VeskType const* type, Name const& fullName);

  VeskType* outerType() const { return outer_; }
  VeskType* baseType() const { return base_; }
  std::vector<Ptr<VeskType>> const& derivedTypeQ() const { return derivedTypes_; }
  void derivedTypeQEnq(Ptr<VeskType> const& type) { derivedTypes_.push_back(type); }

  U32 size() const { return size_; }
  void sizeIs(U32 size) { size_ = size; }

  U64 typeFlags() const { return flags_; }
  bool isValue() const { return hasFlag(VeskTypeFlags::isValue); }
  bool isEnumType() const { return hasFlag(VeskTypeFlags::isEnumType); }
  bool isEntity() const { return hasFlag(VeskTypeFlags::isEntity); }
  bool hasGenericIfSupport() const { return hasFlag(VeskTypeFlags::hasGenericIfSupport); }
  void isValueIs(bool on) { flagIs(VeskTypeFlags::isValue, on); }
  void isEnumTypeIs(bool on) { flagIs(VeskTypeFlags::isEnumType, on); }
  void isEntityIs(bool on) { flagIs(VeskTypeFlags::isEntity, on); }
  void hasGenericIfSupportIs(bool on) { flagIs(VeskTypeFlags::hasGenericIfSupport, on); }
  /// Called after each change of a flag.
  virtual void typeFlagsDoEmbeddedWriteConstraints() {}

  std::vector<Name> const& constructorArgNameQ() const { return argumentNames_; }
  std::vector<Name> const& constructorArgTypeQ() const { return argumentTypes_; }
  void constructorArgNameQEnq(Name name) { argumentNames_.push_back(std::move(name)); }
  void constructorArgTypeQEnq(Name type) { argumentTypes_.push_back(std::move(type)); }

  /// Where the attributes are found by name.
  Ptr<VeskAttr> const& attrScope() const { return attrScope_; }
  /// The attribute with that id, or null.
  VeskAttr* attribute(AttributeId id) const;
  /// The attributes in the order of their declaration.
  AttributeQueue const& attributeQ() const { return attributes_; }
  /// Appends an attribute. One of the same name, inherited from the base, leaves the queue.
  void attributeQEnq(Ptr<VeskAttr> const& attribute);
  /// The attribute that carries the type's whole value, or null.
  VeskAttr* valAttr() const { return valAttr_.ptr(); }
  void valAttrIs(VeskAttr* attribute) { valAttr_ = attribute; }

  // A new entity. A type that cannot be made in that way throws OpNotSupportedException.

  /// A root of that name, for the caller to enter into `dir`.
  virtual Ptr<Entity> newEntity(Name const& name, Dir* dir) const;
  /// From the constructor parameters that come next in the input.
  virtual Ptr<Entity> newEntity(Ptr<NboAttrLog::In> const& in, Vesk_BitSet flags, U32 value,
                                PtrInterface* owner) const;
  /// Announces a child of an entity of this type on `out`. Does nothing for an attribute that
  /// holds no children.
  virtual void childAttrLogIs(Ptr<VeskAttr const> const& attribute, Ptr<PtrInterface> const& child,
                              Ptr<NboAttrLog::Out> const& out) const;

  // A new adapter. A type that cannot be made in some way throws OpNotSupportedException.

  /// Over a copy of the value at that address, or of the default value when it is null.
  virtual Ptr<GenericIf> genericIf(void const* value, bool readOnly) const;
  Ptr<GenericIf> genericIf(std::nullptr_t, bool readOnly) const;
  /// Over what the arguments in a GenericIf::List_ construct; always writable.
  virtual Ptr<GenericIf> genericIf(GenericIf const* arguments, bool readOnly) const;
  /// Over what the text form stands for.
  virtual Ptr<GenericIf> genericIf(String8 const& text, bool readOnly) const;
  Ptr<GenericIf> genericIf(char const* text, bool readOnly) const;
  /// Over an entity of this type.
  virtual Ptr<GenericIf> genericIf_(PtrInterface* object, bool readOnly) const;
  /// Over an entity of any type; null for no object.
  static Ptr<GenericIf> genericIf(PtrInterface* object, bool readOnly);

 protected:
  [[noreturn]] void throwCannotBeMadeFrom(char const* source) const;

 private:
  bool hasFlag(VeskTypeFlags flag) const { return (flags_ & static_cast<U64>(flag)) != 0; }
  void flagIs(VeskTypeFlags flag, bool on);

  Ptr<VeskAttr> attrScope_;
  mutable Name fullTypeName_;
  VeskType* outer_;
  VeskType* base_;
  U64 flags_;
  U32 size_ = 0;
  std::vector<Ptr<VeskType>> derivedTypes_;
  std::vector<Name> argumentNames_;
  std::vector<Name> argumentTypes_;
  AttributeQueue attributes_;
  Ptr<VeskAttr> valAttr_;
};

/// The `_fwkType()` of a type whose descriptor is a `Descriptor`. While there is none it first runs
/// the routine that registers the type, which may well come back here for it: so the descriptor
/// cannot be a static that is initialised on first use.
template <class Descriptor>
VeskType* registeredDescriptor(void (&registrationRoutine)()) {
  static constinit VeskType* cache = nullptr;
  if (!cache) registrationRoutine();
  return cache ? cache : VeskType::keep(cache, new Descriptor);
}

/// The `_fwkType()` of a type T of the platform, which has its full name from the start and
/// declares nothing. Without a `Descriptor` of its own, no adapter can be made from it.
template <class T, class Descriptor = VeskType>
VeskType* platformDescriptor() {
  static constinit VeskType* cache = nullptr;
  if (!cache) {
    VeskType::keep(cache, new Descriptor(shortNameOf<T>, nullptr, nullptr));
    VeskType::typeNodeIs(cache, typeNameOf<T>);
  }
  return cache;
}

/// For the platform to call as it loads, so that its types are found by name and no two threads
/// ever race to create one.
template <class... T>
void createDescriptors() {
  (typeOf<T>(), ...);
}

}  // namespace Vesk
