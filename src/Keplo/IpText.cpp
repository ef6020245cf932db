// The plain texts of addresses and tuples.
#include <charconv>

#include "Keplo/ConnTuple.h"

namespace Keplo {
namespace {

using Vesk::String8;

/// Takes the text of one T apart. Whatever is amiss, the error names the text and the type.
template <class T>
class Scanner {
 public:
  // Both members point into the caller's text, which must therefore outlive the scanner.
  explicit Scanner(String8 const& text) : text_(text), rest_(text.view()) {}

  /// Reads `separator`, then a number that fits.
  template <class Number>
  Number number(std::string_view separator) {
    require(rest_.starts_with(separator));
    rest_.remove_prefix(separator.size());
    Number number = 0;
    // For an unsigned type from_chars takes no sign or leading space, and it fails when there is
    // no digit or the value does not fit: 256 is refused as a U8. Leading zeros pass, so 010 reads
    // as 10.
    auto const [stop, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), number);
    require(error == std::errc());
    rest_.remove_prefix(static_cast<std::size_t>(stop - rest_.data()));
    return number;
  }

  IpAddr address(std::string_view separator = "") {
    U32 value = number<U8>(separator);
    for (int octet = 1; octet < 4; ++octet) value = value << 8 | number<U8>(".");
    return IpAddr(value);
  }

  IpAndPort addressAndPort(std::string_view separator = "") {
    // Braces evaluate from left to right, which is what makes the address be read before the port.
    // Parentheses would not promise that.
    return {address(separator), number<U16>(":")};
  }

  T finish(T const& value) const {
    require(rest_.empty());
    return value;
  }

 private:
  void require(bool holds) const {
    if (!holds) Vesk::throwRangeException(valueToStrep(text_) + " is not a " + T::veskTypeName);
  }

  String8 const& text_;
  std::string_view rest_;
};

// Printing and reading share these two, which keeps them in step. The spaces are part of the text
// and must match exactly.
constexpr char const* towards = " > ";
constexpr char const* beforeProtocol = " proto ";

}  // namespace

String8 IpAddr::stringValue() const {
  U32 const word = value();
  return Vesk::format("%u.%u.%u.%u", word >> 24, word >> 16 & 0xFF, word >> 8 & 0xFF, word & 0xFF);
}

IpAddr IpAddr::fromString(String8 const& text) {
  Scanner<IpAddr> scanner(text);
  return scanner.finish(scanner.address());
}

String8 IpAndPort::stringValue() const {
  return address_.stringValue() + ":" + valueToStrep(port_);
}

IpAndPort IpAndPort::fromString(String8 const& text) {
  Scanner<IpAndPort> scanner(text);
  return scanner.finish(scanner.addressAndPort());
}

String8 IpAddrWithFullMask::stringValue() const {
  // The mask is written like an address: 0xFFFFFF00 gives 255.255.255.0.
  return address_.stringValue() + "/" + IpAddr(mask_).stringValue();
}

IpAddrWithFullMask IpAddrWithFullMask::fromString(String8 const& text) {
  Scanner<IpAddrWithFullMask> scanner(text);
  return scanner.finish({scanner.address(), scanner.address("/").value()});
}

String8 ConnTuple::stringValue() const {
  return IpAndPort(srcIp_, srcPort_).stringValue() + towards +
         IpAndPort(dstIp_, dstPort_).stringValue() + beforeProtocol + valueToStrep(protocol());
}

ConnTuple ConnTuple::fromString(String8 const& text) {
  Scanner<ConnTuple> scanner(text);
  IpAndPort const source = scanner.addressAndPort();
  IpAndPort const destination = scanner.addressAndPort(towards);
  // The text pairs each address with its port, while the constructor takes both addresses first,
  // so the two ends are read beforehand and only the protocol is read here.
  return scanner.finish({source.address(), destination.address(), source.port(), destination.port(),
                         scanner.number<U8>(beforeProtocol)});
}

}  // namespace Keplo
