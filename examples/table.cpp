// Two processes that share only a name: one writes advertised connections into
// shared memory, the other keeps a shadow of the table and prints each change.
#include <NatSyncMerla/NatSyncMerla.h>
#include <netinet/in.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>

namespace {

using Ip::Nat::NatTarget;
using Ip::Nat::Sync::Merla::AdvertisedConnection;
using Ip::Nat::Sync::Merla::AdvertisedConnectionKey;
using Ip::Nat::Sync::Merla::AdvertisedStatus;
using Ip::Nat::Sync::Merla::advertisedStatusFactory;
using Keplo::IpAddr;
using Merla::MerlaType;

/// A real host would poll EventLoop::descriptor() in a loop of its own.
template <class Condition>
void runUntil(Condition const& done) {
  while (!done()) Oskel::EventLoop::global().dispatch(1.0);
}

AdvertisedConnection connection(Vesk::U16 port, Vesk::U64 packets) {
  Keplo::ConnTuple const tuple(IpAddr(0x0A000005), IpAddr(0xC6336401), port, 443, IPPROTO_TCP);
  AdvertisedConnectionKey const key(Keplo::IntfId("Ethernet1"), tuple);
  Keplo::IpAndPort const outside(IpAddr(0xCB007105), port + 20000);
  return {key, outside, NatTarget::source, 0, false, false, 0.0, 0, packets, packets};
}

/// The pipe is only for the show: the writer waits until each change has been printed.
int advertise(Vesk::Name const& name, int printed) {
  auto const status = advertisedStatusFactory(name);
  status->advertisedConnection().init(MerlaType::writer, false, 1000);

  bool heard = false;
  Oskel::DescriptorWatch const watch(printed, [&](bool, bool) {
    char byte;
    heard = read(printed, &byte, 1) >= 0;
  });
  auto const waitForShadow = [&] { runUntil([&] { return std::exchange(heard, false); }); };

  for (auto const& change : {connection(1024, 1), connection(1025, 1), connection(1024, 50)}) {
    status->advertisedConnectionIs(change);
    waitForShadow();
  }
  status->advertisedConnectionDel(connection(1025, 0).key());
  waitForShadow();
  status->advertisedConnection().cleanup();
  return 0;
}

struct Printer : AdvertisedStatus::Notifiee {
  Printer(Vesk::Ptr<AdvertisedStatus> const& status, int printed)
      : AdvertisedStatus::Notifiee(status), printed(printed) {}

  void onAdvertisedConnection(AdvertisedConnectionKey const& key) override {
    std::cout << key.intfId() << ": " << key.connTuple();
    if (notifier()->advertisedConnectionHas(key)) {
      AdvertisedConnection const current = notifier()->advertisedConnection(key);
      std::cout << " as " << current.globalAddress() << ", packets " << current.pktCount() << '\n';
    } else {
      std::cout << " is gone\n";
    }
    changes += static_cast<int>(write(printed, "x", 1));
  }

  int printed;
  int changes = 0;
};

int follow(Vesk::Name const& name, int printed) {
  auto const status = advertisedStatusFactory(name);
  auto const printer = Vesk::makePtr<Printer>(status, printed);
  // It does not matter whether the writer is there yet.
  status->advertisedConnection().init(MerlaType::shadow, false, 0);
  runUntil([&] { return printer->changes >= 4; });
  return 0;
}

}  // namespace

int main() {
  // Without this, tables live in /dev/shm/merla.
  char directory[] = "/dev/shm/natmodel-example-XXXXXX";
  int ends[2];
  if (mkdtemp(directory) == nullptr || pipe(ends) != 0) return 1;
  Mem::RootPath::baseDirectoryIs(directory);

  pid_t const follower = fork();
  if (follower < 0) return 1;
  close(ends[follower == 0 ? 0 : 1]);
  if (follower == 0) return follow("sync", ends[1]);

  int const result = advertise("sync", ends[0]);
  int status = 0;
  waitpid(follower, &status, 0);
  Mem::RootPath("sync").cleanup();
  rmdir(directory);
  return result != 0 || status != 0;
}
