/*
 * Prints changes to a NAT configuration as main() makes them: each handler of the observer reads
 * or names what changed, and one attribute is read by name through reflection at the end.
 */
#include <Nat/Nat.h>

#include <iostream>

struct Printer : Ip::Nat::Config::Notifiee {
  using Ip::Nat::Config::Notifiee::Notifiee;
  void onUdpTimeout() override { std::cout << "udpTimeout " << notifier()->udpTimeout() << '\n'; }
  void onPoolConfig(Vesk::Name name) override { std::cout << "pool " << name << '\n'; }
};

int main() {
  auto const config = Ip::Nat::configFactory("nat");
  Printer printer(config);
  config->udpTimeoutIs(120);  // udpTimeout 120
  config->udpTimeoutIs(120);  // No change, so nothing is heard.

  auto const pool = config->poolConfigIs("public", 24);  // pool public
  // Prints nothing, as `Printer` overrides no handler for a pool's range.
  pool->poolRangeIs({Keplo::IpAddr(0xCB007101), Keplo::IpAddr(0xCB0071FE)}, true);
  std::cout << Vesk::reflect(pool)->attribute("prefixLen")->strRep() << '\n';  // 24
}
