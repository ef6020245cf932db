/*
 * Makes Unix sockets bound to a file in the table's directory and passes fixed-size messages over
 * them. They are packet sockets, so one receive() takes one whole message. Failures to send or
 * receive are turned into a hang-up, which leaves callers one way of losing a connection.
 */
#include "Merla/runtime/KickSocket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include "Oskel/Text.h"

namespace Merla {
namespace {

constexpr mode_t ownerOnly = 0600;
constexpr int socketFlags = SOCK_NONBLOCK | SOCK_CLOEXEC;

Oskel::FileDescriptor newSocket() {
  return Oskel::FileDescriptor(socket(AF_UNIX, SOCK_SEQPACKET | socketFlags, 0));
}

/// Calls bind() or connect(). A path too long for a socket address is reached through a
/// descriptor of its directory.
bool withAddress(RootPath const& root, int socket, int call(int, sockaddr const*, socklen_t)) {
  sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
  std::string path = root.fullPath(FileName::kickSocket);
  Oskel::FileDescriptor directory;
  // The longest path that fits is one byte shorter than the field, whose zeroed rest ends the
  // string. A longer one becomes, say, /proc/self/fd/7/kick, and `directory` must stay open until
  // the call returns.
  if (path.size() >= sizeof address.sun_path) {
    directory = Mem::openFile(root.fullPath(""), O_PATH);
    if (!directory) return false;
    path = Oskel::concat("/proc/self/fd/", directory.get(), "/", FileName::kickSocket);
  }
  path.copy(address.sun_path, path.size());
  return call(socket, reinterpret_cast<sockaddr const*>(&address), sizeof address) == 0;
}

}  // namespace

// The watch uses the descriptor in socket_, which is declared first and so is made before the
// watch and closed after it.
KickSocket::KickSocket(Oskel::FileDescriptor socket, Handler& handler)
    : socket_(std::move(socket)), watch_(Oskel::Platform::getFdWatch(&handler, socket_.get())) {}

std::unique_ptr<KickSocket> KickSocket::listen(RootPath const& root, Handler& handler) {
  Oskel::FileDescriptor socket = newSocket();
  // The file that bind() makes takes the socket's mode.
  if (!socket || fchmod(socket.get(), ownerOnly) != 0) return nullptr;
  // bind() fails if the file already exists.
  root.removeFile(FileName::kickSocket);
  if (!withAddress(root, socket.get(), bind) || ::listen(socket.get(), SOMAXCONN) != 0) {
    return nullptr;
  }
  return std::make_unique<KickSocket>(std::move(socket), handler);
}

std::unique_ptr<KickSocket> KickSocket::connect(RootPath const& root, Handler& handler) {
  Oskel::FileDescriptor socket = newSocket();
  if (!socket || !withAddress(root, socket.get(), ::connect)) return nullptr;
  return std::make_unique<KickSocket>(std::move(socket), handler);
}

std::unique_ptr<KickSocket> KickSocket::accept(Handler& handler) const {
  // An accepted socket does not inherit these flags from the listening one.
  Oskel::FileDescriptor socket(accept4(descriptor(), nullptr, nullptr, socketFlags));
  return socket ? std::make_unique<KickSocket>(std::move(socket), handler) : nullptr;
}

void KickSocket::send(KickMessage::Kind kind, U64 sequence) const {
  KickMessage const message{.kind = kind, .sequence = sequence};
  if (::send(descriptor(), &message, sizeof message, MSG_NOSIGNAL) < 0) {
    // Shutting down instead of closing keeps the descriptor valid for the watch, and the next
    // receive() reads the end of the connection.
    shutdown(descriptor(), SHUT_RDWR);
  }
}

std::optional<KickMessage> KickSocket::receive() const {
  KickMessage message;
  // MSG_TRUNC returns the packet's real length, so one of 24 bytes is not taken for a message of
  // 16 that was cut.
  ssize_t const length = recv(descriptor(), &message, sizeof message, MSG_TRUNC);
  if (length < 0 && errno == EAGAIN) return std::nullopt;
  return length == sizeof message ? message : KickMessage{};
}

}  // namespace Merla
