// What the tests of values share: their bytes, their errors and short calls of reflection.
#pragma once

#include <string>
#include <vector>

#include "Vesk/runtime/ArgumentList.h"
#include "Vesk/runtime/Reflect.h"
#include "Vesk/runtime/Wire.h"

namespace Vesk::Testing {

using Bytes = std::vector<U8>;
using Op = GenericIf::AttributeOp;

/// The wire forms of the values, one after the other.
template <class... T>
Bytes bytesOf(T const&... values) {
  auto const out = makePtr<NboAttrLog::Out>();
  ((out << values), ...);
  return {out->bytes().begin(), out->bytes().end()};
}

/// Reads one T, which must take all the bytes.
template <class T>
T fromBytes(Bytes const& bytes) {
  auto const in = makePtr<NboAttrLog::In>(bytes);
  T value = readValue<T>(*in);
  if (in->remaining() != 0) throwInternalException("bytes left over");
  return value;
}

/// What the Error that `action` throws is about: its subject if it has one, or else its text.
template <class Error = RangeException>
std::string errorOf(auto&& action) {
  try {
    action();
  } catch (Error const& error) {
    if constexpr (requires { error.subject(); }) return error.subject().stdString();
    return error.what();
  }
  return "(nothing thrown)";
}

inline Ptr<GenericIf> call(Ptr<GenericIf> const& adapter, AttributeId id, S32 op,
                           Ptr<GenericIf const> const& index = nullptr,
                           Ptr<GenericIf> const& value = nullptr) {
  return adapter->attributeOp({id, op}, index, value);
}

/// An argument list of adapters over the values.
template <class... T>
Ptr<GenericIf> listOf(T const&... values) {
  return GenericIf::List_::GenericIf_Is({reflect(values)...});
}

}  // namespace Vesk::Testing
