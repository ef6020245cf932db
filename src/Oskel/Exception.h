// The platform's errors.
#pragma once

#include <stdexcept>
#include <string>

namespace Oskel {

/// what() is the message alone.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;

  /// The full name of the class.
  virtual char const* name() const { return "Oskel::Exception"; }
  /// The class and the message, as in `Oskel::Exception("message")`.
  std::string msg() const { return std::string(name()) + "(\"" + what() + "\")"; }
};

/// Something cannot be opened or set up.
class InvalidInitializeException : public Exception {
 public:
  using Exception::Exception;
  char const* name() const override { return "Oskel::InvalidInitializeException"; }
};

/// A change to something that is read-only.
class NoPermissionException : public Exception {
 public:
  using Exception::Exception;
  char const* name() const override { return "Oskel::NoPermissionException"; }
};

/// Memory, or room on the shared-memory file system, ran out.
class MemoryResourceException : public Exception {
 public:
  using Exception::Exception;
  char const* name() const override { return "Oskel::MemoryResourceException"; }
};

/// An operation that this implementation of an interface does not have.
class UnimplementedException : public Exception {
 public:
  using Exception::Exception;
  char const* name() const override { return "Oskel::UnimplementedException"; }
};

/// An operation in a state or mode that cannot have it.
class AssertException : public Exception {
 public:
  using Exception::Exception;
  char const* name() const override { return "Oskel::AssertException"; }
};

}  // namespace Oskel
