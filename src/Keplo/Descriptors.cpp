// The descriptors of the network value types.
#include "Keplo/ConnTuple.h"
#include "Keplo/IntfId.h"
#include "Vesk/model/ValueImpl.h"

namespace Keplo {
namespace {

// The _fwkType functions below share this, so that they all ask for the same kind of descriptor.
template <class T>
Vesk::VeskType* descriptor() {
  return Vesk::platformDescriptor<T, Vesk::ValueType<T>>();
}

// Runs when the library is loaded, without waiting for a first use. A new value type needs a place
// in this list and its own _fwkType.
[[gnu::constructor]] void loadNetworkValues() {
  Vesk::createDescriptors<IpAddr, IpAndPort, IpAddrWithFullMask, ConnTuple, IntfId>();
}

}  // namespace

Vesk::VeskType* IpAddr::_fwkType() { return descriptor<IpAddr>(); }
Vesk::VeskType* IpAndPort::_fwkType() { return descriptor<IpAndPort>(); }
Vesk::VeskType* IpAddrWithFullMask::_fwkType() { return descriptor<IpAddrWithFullMask>(); }
Vesk::VeskType* ConnTuple::_fwkType() { return descriptor<ConnTuple>(); }
Vesk::VeskType* IntfId::_fwkType() { return descriptor<IntfId>(); }

}  // namespace Keplo
