/*
 * Pins down the text, the bytes and the order of the network value types. expectForms() takes one
 * value through printing, writing and reading back, then parses its text through the registered
 * type. The remaining tests cover comparison and the input that the parsers must refuse.
 */
#include <gtest/gtest.h>

#include "Keplo/ConnTuple.h"
#include "Keplo/IntfId.h"
#include "Vesk/ValueTesting.h"
#include "Vesk/runtime/IntrospectionReactor.h"

namespace Keplo {
namespace {

using namespace Vesk::Testing;

// With their bytes reversed the two would compare the other way round, as 0xFF00000A against
// 0x0100A8C0, so a comparison in the wrong byte order shows.
constexpr IpAddr low(0x0A0000FF);
constexpr IpAddr high(0xC0A80001);

template <class T>
void expectForms(T const& value, char const* text, Bytes const& bytes) {
  SCOPED_TRACE(text);
  EXPECT_EQ(valueToStrep(value), text);
  EXPECT_EQ(bytesOf(value), bytes);
  EXPECT_EQ(fromBytes<T>(bytes), value);
  Vesk::VeskType const* const type = Vesk::IntrospectionReactor::global()->type(T::veskTypeName);
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->genericIf(text, true)->as<T>(), value);
}

TEST(NetworkValue, TextAndWireFormsAreFixed) {
  expectForms(low, "'10.0.0.255'", {10, 0, 0, 255});
  // Port 258 is 1 * 256 + 2, so its bytes are 1, 2 with the high one first.
  expectForms(IpAndPort(high, 258), "'192.168.0.1:258'", {192, 168, 0, 1, 1, 2});
  expectForms(IpAddrWithFullMask(low, 0xFFFFFF00), "'10.0.0.255/255.255.255.0'",
              {10, 0, 0, 255, 255, 255, 255, 0});
  expectForms(ConnTuple(low, high, 1, 2, 6), "'10.0.0.255:1 > 192.168.0.1:2 proto 6'",
              {10, 0, 0, 255, 192, 168, 0, 1, 0, 1, 0, 2, 6});
  expectForms(IntfId("Vlan7"), "'Vlan7'", {0, 0, 0, 5, 'V', 'l', 'a', 'n', '7'});
}

TEST(NetworkValue, AddressesOrderAsNumbersAndBeforePorts) {
  EXPECT_LT(low, high);
  EXPECT_LT(IpAndPort(low, 65535), IpAndPort(high, 1));
  // Ports must compare as unsigned numbers: 0x8000 is negative as a signed 16-bit value, and would
  // then sort before 255.
  EXPECT_LT(IpAndPort(low, 255), IpAndPort(low, 0x8000));
  EXPECT_LT(IpAddrWithFullMask(low, 0xFF), IpAddrWithFullMask(low, 0xFF000000));
}

TEST(NetworkValue, AMalformedAddressIsRefused) {
  for (char const* text :
       {"", "1.2.3:4", "1.2.3.256:4", "1.2.3.4", "1.2.3.4:65536", "1.2.3.4:5 ", "1.2.-3.4:5"}) {
    EXPECT_EQ(errorOf([&] { IpAndPort::fromString(text); }),
              std::string("'") + text + "' is not a Keplo::IpAndPort");
  }
}

TEST(IntfId, ANameComesBackAsItWasOrIsRefused) {
  for (char const* name : {"", "a", "enp0s31f6", "Ethernet", "Ethernet0", "Ethernet00", "Vlanx",
                           "Port-Channel2000.4094", "Ethernet13/12/10.40940", "Vxlan1"}) {
    EXPECT_EQ(IntfId(name).stringValue(), name);
  }
  using namespace std::string_view_literals;
  // The sv suffix keeps the zero byte in the last name; as a plain C string it would end there and
  // be the valid empty name.
  for (auto name :
       {"enp0s31f60"sv, "Ethernet13/12/10.409400"sv, "Ethernet1x"sv, "\xff"sv, "\0a"sv}) {
    EXPECT_THROW(IntfId{name}, Vesk::RangeException) << name;
  }
  EXPECT_EQ(IntfId(""), IntfId());
  // The numbers decide here; as plain text "Ethernet10" would come first.
  EXPECT_LT(IntfId("Ethernet2"), IntfId("Ethernet10"));
}

}  // namespace
}  // namespace Keplo
