// The descriptors of the framework's own types.
#include "Vesk/model/ValueImpl.h"

namespace Vesk {

// Of the types instantiated below, only void* has no text form, so it alone gets a descriptor
// without a ValueType.
template <class T>
VeskType* Builtin<T>::_fwkType() {
  if constexpr (HasTextForm<T>) {
    return platformDescriptor<T, ValueType<T>>();
  } else {
    return platformDescriptor<T>();
  }
}

// The body above sits in a source file, so a further built-in type needs its own line here to
// link.
template struct Builtin<bool>;
template struct Builtin<U8>;
template struct Builtin<U16>;
template struct Builtin<U32>;
template struct Builtin<U64>;
template struct Builtin<S32>;
template struct Builtin<Seconds>;
template struct Builtin<String8>;
template struct Builtin<Name>;
template struct Builtin<void*>;

VeskType* Name::_fwkType() { return typeOf<Name>(); }
VeskType* PtrInterface::_fwkType() { return platformDescriptor<PtrInterface>(); }
VeskType* GenericIf::List::_fwkType() { return platformDescriptor<List>(); }

namespace {

// Runs when the program or library is loaded, before main(), without a caller.
[[gnu::constructor]] void loadBuiltins() {
  createDescriptors<bool, U8, U16, U32, U64, S32, Seconds, String8, Name, void*, PtrInterface,
                    GenericIf::List, Entity>();
}

}  // namespace
}  // namespace Vesk
