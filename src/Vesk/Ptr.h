// Counted objects and the pointers that hold them.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

#include "Vesk/Types.h"

namespace Vesk {

class VeskType;

[[noreturn]] void throwRangeException(char const* text);
/// The range error "null ValidPtr".
[[noreturn]] void throwNullValidPtr();

/// The count word of a counted object: 29 bits of count and three flags.
///
/// An object starts with one reference, its creator's; makePtr() hands that one to a Ptr.
class VFPtrInterface {
 public:
  /// Makes every count change atomic. Set it before objects are shared between threads.
  static bool enableThreadSafePointers;

  static constexpr U32 countMask = 0x1FFFFFFF;
  static constexpr U32 notificationActiveBit = 1U << 29;
  /// Set while the object is on its way out, so that a passing reference cannot end it twice.
  static constexpr U32 dyingBit = 1U << 30;
  static constexpr U32 markedForDeletionBit = 1U << 31;

  VFPtrInterface(VFPtrInterface const&) = delete;
  VFPtrInterface& operator=(VFPtrInterface const&) = delete;

  static void* operator new(std::size_t size) { return ::operator new(size); }
  static void operator delete(void* object) noexcept { ::operator delete(object); }

  void referencesInc(unsigned = 1) const { add(1); }
  U32 references() const { return countWord() & countMask; }
  U32 countWord() const { return __atomic_load_n(&word_, __ATOMIC_RELAXED); }

 protected:
  VFPtrInterface() = default;
  ~VFPtrInterface() = default;

  /// Returns the new word.
  U32 add(U32 delta) const {
    if (enableThreadSafePointers) [[unlikely]] {
      return __atomic_add_fetch(&word_, delta, __ATOMIC_ACQ_REL);
    }
    return word_ += delta;
  }
  bool hasBit(U32 bit) const { return (countWord() & bit) != 0; }
  void bitIs(U32 bit, bool on) const {
    if (hasBit(bit) != on) add(on ? bit : -bit);
  }

 private:
  mutable U32 word_ = 1;
};

/// The base of every entity, observer, adapter, collection member and descriptor.
class PtrInterface : public VFPtrInterface {
 public:
  class NotifieeConst;
  class Notifiee;

  static VeskType* _fwkType();

  /// Drops a reference; the last one ends the object. Returns the count, with dyingBit.
  U32 referencesDec(unsigned = 1) const {
    U32 const left = add(-1U) & (countMask | dyingBit);
    if (left == 0) handleZeroRef();
    return left;
  }
  /// Calls zeroReferencesIs(true), then destroys the object unless that took a reference.
  void handleZeroRef() const noexcept;
  bool isDying() const { return hasBit(dyingBit); }

  bool hasNotificationActive() const { return hasBit(notificationActiveBit); }
  virtual void hasNotificationActiveIs(bool on) { bitIs(notificationActiveBit, on); }

  virtual U32 veskAuditErrors(unsigned /*level*/) const { return 0; }
  virtual U32 auditErrors(unsigned level) const {
    return static_cast<int>(level) < 0 ? 0 : veskAuditErrors(level);
  }

  /// A non-destructing object outlives its last reference.
  bool isNondestructing() const { return (countWord() & nondestructingBias) == nondestructingBias; }
  virtual void isNondestructingIs(bool on);

  virtual void zeroReferencesIs(bool) {}
  /// The descriptor of the object's type; null for the framework's own helpers.
  virtual VeskType* fwkType() const { return nullptr; }

  bool veskMarkedForDeletion() const { return hasBit(markedForDeletionBit); }
  void veskMarkedForDeletionIs(bool marked) const { bitIs(markedForDeletionBit, marked); }

 protected:
  PtrInterface() = default;
  virtual ~PtrInterface() = default;

 private:
  static constexpr U32 nondestructingBias = 0x1F000000;
};

/// Selects the Ptr constructor that takes over the caller's reference.
struct AdoptReference {};

/// A counted reference, or null.
template <class T>
class Ptr {
 public:
  using element_type = T;

  Ptr() = default;
  Ptr(std::nullptr_t) {}
  Ptr(T* object) : object_(object) {
    if (object_) object_->referencesInc();
  }
  Ptr(T* object, AdoptReference) : object_(object) {}
  Ptr(Ptr const& other) : Ptr(other.object_) {}
  Ptr(Ptr&& other) noexcept : object_(other.release()) {}
  template <class U, std::enable_if_t<std::is_convertible_v<U*, T*>, int> = 0>
  Ptr(Ptr<U> const& other) : Ptr(other.ptr()) {}
  template <class U, std::enable_if_t<std::is_convertible_v<U*, T*>, int> = 0>
  Ptr(Ptr<U>&& other) noexcept : object_(other.release()) {}
  ~Ptr() {
    if (object_) object_->referencesDec();
  }

  /// The old object is released last, when this pointer already holds the new one.
  Ptr& operator=(Ptr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  void ptrAssign(T* object) {
    if (object != object_) *this = Ptr(object);
  }
  /// Hands the reference to the caller.
  [[nodiscard]] T* release() noexcept { return std::exchange(object_, nullptr); }

  T* ptr() const { return object_; }
  /// Defined below the class.
  T* operator->() const;
  T& operator*() const;
  explicit operator bool() const { return object_ != nullptr; }

  template <class U>
  bool operator==(Ptr<U> const& other) const {
    return object_ == other.ptr();
  }
  bool operator==(T const* other) const { return object_ == other; }

 private:
  T* object_ = nullptr;
};

// The two accessors are always inlined, so a library holds a copy of one only where it takes its
// address. Defined outside the class and not declared inline, they are also left out of hidden
// inline visibility: that copy is exported. forcePointerAccess() makes it.
#pragma GCC diagnostic push
// GCC doubts that a function not declared inline can always be; a direct call always is.
#pragma GCC diagnostic ignored "-Wattributes"
template <class T>
[[gnu::always_inline]] T* Ptr<T>::operator->() const {
  return object_;
}
template <class T>
[[gnu::always_inline]] T& Ptr<T>::operator*() const {
  return *object_;
}
#pragma GCC diagnostic pop

/// Takes in an address and does nothing with it. Called from another library, it keeps that
/// library's compiler from proving that the address is never used.
void forcePointerAccessH(void const* address);

/// Makes `Ptr<T>::operator*() const` and `Ptr<T>::operator->() const` part of the calling library,
/// which exports them.
template <class T>
void forcePointerAccess() {
  T& (Ptr<T>::*const star)() const = &Ptr<T>::operator*;
  T* (Ptr<T>::*const arrow)() const = &Ptr<T>::operator->;
  forcePointerAccessH(&star);
  forcePointerAccessH(&arrow);
}

template <class T>
inline constexpr bool isPtr = false;
template <class T>
inline constexpr bool isPtr<Ptr<T>> = true;

/// A counted reference that is never null: null is the range error "null ValidPtr".
template <class T>
class ValidPtr : public Ptr<T> {
 public:
  template <class P, std::enable_if_t<std::is_convertible_v<P, Ptr<T>>, int> = 0>
  ValidPtr(P&& object) : Ptr<T>(std::forward<P>(object)) {
    if (!*this) throwNullValidPtr();
  }
};

/// The object behind a plain pointer, checked as a ValidPtr checks it.
template <class T>
T& valid(T* object) {
  if (!object) throwNullValidPtr();
  return *object;
}

/// Makes an object and returns its only reference.
template <class T, class... Args>
Ptr<T> makePtr(Args&&... args) {
  return Ptr<T>(new T(std::forward<Args>(args)...), AdoptReference{});
}

/// Null when the object is not a T.
template <class T, class U>
Ptr<T> dynamicCast(Ptr<U> const& object) {
  return dynamic_cast<T*>(object.ptr());
}

}  // namespace Vesk
