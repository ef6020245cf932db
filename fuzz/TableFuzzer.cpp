// Table files into a reader, the shadows and a restarting writer.
//
// A script lets a real writer make the files, and damages them between its other steps. Besides
// what the sanitizers see, it is a fault if the event loop or an iteration never ends, if a file
// grows beyond any that such a table needs, if damage reaches an assertion, or if a writer that
// starts afterwards does not get a sound table.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <system_error>

#include "Fuzzing.h"
#include "Merla/runtime/RootPath.h"
#include "NatSyncMerla/NatSyncMerla.h"
#include "ScratchDirectory.h"

namespace Fuzz {
namespace {

namespace FileName = ::Merla::FileName;
using Ip::Nat::Sync::Merla::AdvertisedConnection;
using Ip::Nat::Sync::Merla::AdvertisedConnectionKey;
using Ip::Nat::Sync::Merla::AdvertisedStatus;
using ::Merla::MerlaType;

constexpr U32 maxSize = 100;
/// A script names fewer than a thousand keys, and damage lengthens a file to half a megabyte at
/// most.
constexpr std::uintmax_t largestFile = 4 << 20;

AdvertisedConnectionKey keyOf(U32 number) {
  return {Keplo::IntfId(), Keplo::ConnTuple(Keplo::IpAddr(number), Keplo::IpAddr(), 0, 0, 0)};
}

AdvertisedConnection connectionOf(U32 number) {
  return {keyOf(number),
          Keplo::IpAndPort(),
          Ip::Nat::NatTarget::source,
          number,
          false,
          true,
          0.0,
          0,
          0,
          0};
}

/// Runs `action`, which may report damage with one of the platform's errors, but with no
/// assertion: those are for what no bytes can bring about.
void tolerating(auto const& action) {
  try {
    action();
  } catch (Oskel::AssertException const& error) {
    fail(std::string("an assertion: ") + error.what());
  } catch (Oskel::Exception const&) {
    // The host goes on as if it had not heard.
  }
}

class Scene {
 public:
  explicit Scene(Script& script) : script_(script) {
    toggle(MerlaType::writer);
    directory_ = writer()->advertisedConnection().rootPath();
    write(0, 8);
  }
  ~Scene() {
    ends_ = {};
    std::filesystem::remove_all(directory_);
  }

  void step() {
    auto const mode = static_cast<MerlaType>(script_.below(ends_.size()));
    U32 const first = script_.byte();
    switch (script_.below(12)) {
      case 0: return write(first, script_.oneIn(8) ? 2 * script_.byte() : script_.below(8));
      case 1: return remove(first, script_.byte());
      case 2:
      case 3: return toggle(mode);
      case 4: return read(mode, first);
      case 5: return runLoop();
      case 6: return Oskel::EventLoop::global().advanceClock(first);
      case 7: return resize();
      default: return overwrite();
    }
  }

  void checkFiles() const {
    std::error_code unreadable;
    for (auto const& file : std::filesystem::directory_iterator(directory_, unreadable)) {
      std::uintmax_t const size = file.file_size(unreadable);
      if (!unreadable && size > largestFile) {
        fail("the table's " + file.path().filename().string() + " grows to " +
             std::to_string(size) + " bytes");
      }
    }
  }

  void finish() {
    for (auto const mode : {MerlaType::reader, MerlaType::shadow, MerlaType::keyshadow}) {
      if (!end(mode)) toggle(mode);
      tolerating([&] { read(mode, 0); });
    }
    tolerating([&] { runLoop(); });
    ends_ = {};
    toggle(MerlaType::writer);
    write(0, 4);
    if (!writer()->advertisedConnection().validate()) fail("a new writer's table is not sound");
  }

 private:
  Ptr<AdvertisedStatus>& end(MerlaType mode) { return ends_[static_cast<U32>(mode)]; }
  Ptr<AdvertisedStatus>& writer() { return end(MerlaType::writer); }

  void toggle(MerlaType mode) {
    if (std::exchange(end(mode), nullptr)) return;
    auto const status = Ip::Nat::Sync::Merla::advertisedStatusFactory("fuzz");
    status->advertisedConnection().init(mode, false, maxSize);
    end(mode) = status;
  }

  void write(U32 first, U32 count) {
    for (U32 i = 0; writer() && i <= count; ++i) {
      writer()->advertisedConnectionIs(connectionOf(first + i));
    }
  }

  void remove(U32 first, U32 count) {
    if (writer() && first == 0) writer()->advertisedConnectionDelAll();
    for (U32 i = 0; writer() && i <= count; ++i)
      writer()->advertisedConnectionDel(keyOf(first + i));
  }

  void read(MerlaType mode, U32 first) {
    if (!end(mode)) return;
    for (U32 i = 0; i < 8; ++i) end(mode)->advertisedConnection(keyOf(first + i));
    U32 index = 0;
    for (auto at = end(mode)->advertisedConnectionIterator(); at; ++at) {
      if (index++ == first) strepOf<AdvertisedConnection>(*at);
    }
  }

  static void runLoop() {
    if (!settle()) fail("the event loop never comes to rest");
  }

  std::string anyFile() {
    constexpr char const* files[] = {FileName::slots,          FileName::slots,
                                     FileName::buckets,        FileName::primaryQueue,
                                     FileName::secondaryQueue, FileName::fenix,
                                     FileName::lastOwner,      FileName::corruptionDetected};
    return directory_ + "/" + script_.pick(files);
  }

  void overwrite() {
    int const file = open(anyFile().c_str(), O_WRONLY | O_CREAT, 0600);
    U32 const offset =
        sizeof(U32) * (script_.byte() + (script_.oneIn(4) ? script_.below(8) << 8 : 0));
    U32 const small = script_.byte();
    U32 const word = script_.pick(std::array{small, small | 1U << 31, ~small, 1U << small % 32});
    std::string const bytes = script_.oneIn(4)
                                  ? script_.bytes(script_.below(32))
                                  : std::string(reinterpret_cast<char const*>(&word), sizeof word);
    if (pwrite(file, bytes.data(), bytes.size(), offset) < 0) fail("cannot damage a file");
    close(file);
  }

  void resize() {
    std::string const file = anyFile();
    U32 const size = script_.byte() << script_.below(12);
    std::error_code ifAbsent;
    if (size == 0) return void(std::filesystem::remove(file));
    // Nothing protects a process from the shortening of a file that it has mapped.
    if (size < std::filesystem::file_size(file, ifAbsent)) ends_ = {};
    std::filesystem::resize_file(file, size, ifAbsent);
  }

  Script& script_;
  std::string directory_;
  /// By mode.
  std::array<Ptr<AdvertisedStatus>, 4> ends_;
};

}  // namespace
}  // namespace Fuzz

using namespace Fuzz;

extern "C" int LLVMFuzzerTestOneInput(U8 const* data, std::size_t size) {
  static ScratchDirectory const base;
  Oskel::EventLoop::global().fakeClockIs(true);
  Script script({data, size});
  Scene scene(script);
  while (!script.atEnd()) {
    tolerating([&] { scene.step(); });
    scene.checkFiles();
  }
  scene.finish();
  return 0;
}
