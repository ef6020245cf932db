// Two processes and a socket: one edits the NAT configuration, the other holds a live copy and
// prints each change as its observers hear it.
#include <Nat/Nat.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <vector>

namespace {

using namespace Ip::Nat;
using Keplo::IpAddr;
using Keplo::IpAndPort;
using Vesk::makePtr;
using Vesk::Ptr;
using Vesk::NboAttrLog::Link;

/// A real host would poll EventLoop::descriptor() in a loop of its own.
template <class Condition>
void runUntil(Condition const& done) {
  while (!done()) Oskel::EventLoop::global().dispatch(1.0);
}

int edit(int socket) {
  auto const config = configFactory("nat");
  auto const link = makePtr<Link>(socket, "follower");
  link->peerIsReadOnlyIs(true);
  link->publish(config);
  // A closed link counts too, or losing the follower would leave runUntil() looping for ever.
  auto const sent = [&] { return link->isIdle() || !link->isOpen(); };
  runUntil(sent);

  config->udpTimeoutIs(120);
  auto const pool = config->poolConfigIs("public", 24);
  pool->poolRangeIs(PoolRange(IpAddr(0xCB007101), IpAddr(0xCB0071FE)), true);
  runUntil(sent);

  auto const uplink = config->intfConfigIs("Ethernet1");
  IpAndPort const server(IpAddr(0x0A000005), 80);
  IpAndPort const outside(IpAddr(0xCB007105), 8080);
  StaticKey const web(server, "");
  uplink->staticNatIs(web, NatStaticConfig(server, outside, NatTarget::source, "", 6));
  uplink->dynamicNatIs(
      NatDynamicConfig("inside", NatTarget::source, "public", true, false, false, "", 0));
  // Lets the new entries leave before the deletion below, so that the follower can hear of the
  // static entry while it still exists.
  runUntil(sent);

  uplink->staticNatDel(web);
  runUntil(sent);
  // Ends the loop in follow(), which runs until its link is no longer open.
  link->close();
  return link->error().empty() ? 0 : 1;
}

struct PoolPrinter : PoolConfig::Notifiee {
  using PoolConfig::Notifiee::Notifiee;
  void onPoolRange(PoolRange const& range) override {
    std::cout << "pool " << name() << ": range " << range.startIp() << " to " << range.endIp()
              << '\n';
  }
};

struct IntfPrinter : IntfConfig::Notifiee {
  using IntfConfig::Notifiee::Notifiee;
  // Heard for additions and removals alike, with just the key; asking the notifier whether it
  // still has the entry tells them apart.
  void onStaticNat(StaticKey const& key) override {
    std::cout << name() << ": static " << key.localAddress();
    if (notifier()->staticNatHas(key)) {
      std::cout << " -> " << notifier()->staticNat(key).globalAddress() << '\n';
    } else {
      std::cout << " removed\n";
    }
  }
  void onDynamicNat(Vesk::String8 acl) override {
    std::cout << name() << ": dynamic " << acl << " -> pool " << notifier()->dynamicNat(acl).pool()
              << '\n';
  }
};

struct ConfigPrinter : Config::Notifiee {
  using Config::Notifiee::Notifiee;
  void onUdpTimeout() override { std::cout << "udpTimeout " << notifier()->udpTimeout() << '\n'; }
  void onPoolConfig(Vesk::Name name) override {
    if (auto const pool = notifier()->poolConfig(name)) {
      std::cout << "pool " << name << " /" << pool->prefixLen() << '\n';
      children.push_back(makePtr<PoolPrinter>(pool));
    }
  }
  void onIntfConfig(Vesk::Name name) override {
    if (auto const intf = notifier()->intfConfig(name)) {
      std::cout << "interface " << name << '\n';
      children.push_back(makePtr<IntfPrinter>(intf));
    }
  }
  // Holds the printers made for pools and interfaces, so that they outlive the handlers that make
  // them and go on hearing changes. The common base lets both kinds share one vector.
  std::vector<Ptr<Vesk::PtrInterface>> children;
};

int follow(int socket) {
  Ptr<ConfigPrinter> printer;
  auto const link = makePtr<Link>(socket, "editor");
  // `printer` stays null until the root arrives, and the check after the loop takes that as
  // failure.
  link->onRootIs([&](Ptr<Vesk::Entity> const& root) {
    std::cout << "copy of " << root->fullName() << '\n';
    printer = makePtr<ConfigPrinter>(Vesk::dynamicCast<Config>(root));
  });
  runUntil([&] { return !link->isOpen(); });
  if (!printer || !link->error().empty()) {
    std::cerr << "the link failed: " << link->error() << '\n';
    return 1;
  }

  // The copy is read after the link has closed: `printer` still leads to it.
  auto const reflection = Vesk::reflect(printer->notifier());
  std::cout << "by name: udpTimeout is " << reflection->attribute("udpTimeout")->strRep() << '\n';
  return 0;
}

}  // namespace

int main() {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return 1;
  pid_t const follower = fork();
  if (follower < 0) return 1;
  // The follower keeps ends[1], the editor ends[0]. If the follower kept a copy of the editor's
  // end, that end would stay open after the editor closed its own, and the follower would see no
  // end of input.
  close(ends[follower == 0 ? 0 : 1]);
  if (follower == 0) return follow(ends[1]);

  int const result = edit(ends[0]);
  int status = 0;
  // Comes after edit(), whose closing of the link lets the follower finish; waiting first would
  // block both.
  waitpid(follower, &status, 0);
  return result != 0 || status != 0;
}
