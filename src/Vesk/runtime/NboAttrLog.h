// The two streams of an attribute log.
#pragma once

#include "Vesk/runtime/ByteConnection.h"

namespace Vesk::NboAttrLog {

class In : public ByteConnection::In {
 public:
  using ByteConnection::In::In;
};

class Out : public ByteConnection::Out {};

}  // namespace Vesk::NboAttrLog
