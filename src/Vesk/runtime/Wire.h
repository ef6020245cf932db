// The forms in which values travel on an attribute log: no tag, no length, no padding.
#pragma once

#include <concepts>

#include "Vesk/runtime/NboAttrLog.h"

namespace Vesk {

/// The wire form of a T. A specialisation has
///
///   static void write(NboAttrLog::Out&, T const&);
///   static T read(NboAttrLog::In&);
template <class T>
struct Wire {};

template <class T>
concept HasWireForm = requires {
  &Wire<T>::read;
};

template <HasWireForm T>
void writeValue(NboAttrLog::Out& out, T const& value) {
  Wire<T>::write(out, value);
}

template <HasWireForm T>
T readValue(NboAttrLog::In& in) {
  return Wire<T>::read(in);
}

template <std::integral T>
struct Wire<T> {
  using Bits = std::make_unsigned_t<T>;
  static void write(NboAttrLog::Out& out, T number) { out.put(static_cast<Bits>(number)); }
  static T read(NboAttrLog::In& in) { return static_cast<T>(in.next<Bits>()); }
};

template <>
struct Wire<bool> {
  static void write(NboAttrLog::Out& out, bool flag) { out.put(static_cast<U8>(flag)); }
  static bool read(NboAttrLog::In& in) { return in.nextbool(); }
};

template <>
struct Wire<double> {
  static void write(NboAttrLog::Out& out, double number) { out.put(std::bit_cast<U64>(number)); }
  static double read(NboAttrLog::In& in) { return in.nextDouble(); }
};

template <>
struct Wire<String8> {
  static void write(NboAttrLog::Out& out, StringN<unsigned char> const& text) {
    out.putString(text.view());
  }
  static String8 read(NboAttrLog::In& in) { return in.nextString(); }
};

template <>
struct Wire<Name> : Wire<String8> {
  static Name read(NboAttrLog::In& in) { return in.nextString(); }
};

namespace NboAttrLog {

template <HasWireForm T>
Out* operator<<(Ptr<Out> const& out, T const& value) {
  writeValue(*out, value);
  return out.ptr();
}

}  // namespace NboAttrLog
}  // namespace Vesk
