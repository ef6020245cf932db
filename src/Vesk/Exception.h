// The framework's errors, and the one way in which a broken invariant ends the process.
#pragma once

#include <exception>

#include "Vesk/String.h"

namespace Vesk {

/// The base of every error of the framework; what() is its text.
class Exception : public std::exception {
 public:
  enum class Id : U8 {
    any = 0,
    internal = 1,
    range = 12,
    nameInUse = 16,
    attrLogEntity = 42,
    attrLogRecord = 43,
    entityIdUnavailable = 48,
  };

  /// The kinds of error that an exception is.
  class IdBitArray {
   public:
    IdBitArray& add(Id id) {
      bits_ |= bit(id);
      return *this;
    }
    bool has(Id id) const { return (bits_ & bit(id)) != 0; }

   private:
    static U64 bit(Id id) { return 1ULL << static_cast<unsigned>(id); }
    U64 bits_ = 0;
  };

  explicit Exception(String8 message);
  Exception(String8 message, IdBitArray ids, bool expected);

  String8 const& message() const { return message_; }
  IdBitArray ids() const { return ids_; }
  char const* what() const noexcept override;

 private:
  String8 message_;
  IdBitArray ids_;
};

template <Exception::Id id>
class ExceptionOf : public Exception {
 public:
  explicit ExceptionOf(String8 message, IdBitArray ids = {})
      : Exception(std::move(message), ids.add(id), true) {}
};

/// A value, a text or a length that is not acceptable.
class RangeException : public ExceptionOf<Exception::Id::range> {
  using ExceptionOf::ExceptionOf;
};
/// An operation that the object's state does not allow.
class InternalException : public ExceptionOf<Exception::Id::internal> {
  using ExceptionOf::ExceptionOf;
};
/// An existing entity was asked for again as something that it is not.
class NameInUseException : public ExceptionOf<Exception::Id::nameInUse> {
  using ExceptionOf::ExceptionOf;
};
/// A record names an entity that cannot be used there.
class AttrLogEntityException : public ExceptionOf<Exception::Id::attrLogEntity> {
  using ExceptionOf::ExceptionOf;
};
/// A record could not be written this time; writing it again may succeed.
class AttrLogRecordException : public ExceptionOf<Exception::Id::attrLogRecord> {
  using ExceptionOf::ExceptionOf;
};
/// An entity has no id on the attribute log yet.
class EntityIdUnavailableException : public ExceptionOf<Exception::Id::entityIdUnavailable> {
  using ExceptionOf::ExceptionOf;
};

[[noreturn]] void throwRangeException(String8 const& text);
[[noreturn]] void throwInternalException(String8 const& text);
[[noreturn]] void throwNameInUseException(String8 const& text);

/// Marks a scope in which errors of one kind are provided for, and so not worth a report.
class Expect {
 public:
  explicit Expect(Exception::Id id) : id_(id), outer_(innermost_) { innermost_ = this; }
  Expect(Expect const&) = delete;
  Expect& operator=(Expect const&) = delete;
  ~Expect() { innermost_ = outer_; }

  /// Whether a guard for that kind, or for any kind, is alive on this thread.
  static bool isExpected(Exception::Id id);

 private:
  static constinit thread_local Expect const* innermost_;
  Exception::Id id_;
  Expect const* outer_;
};

/// Prints the broken condition and aborts. Only a programming error may lead here, never input.
[[noreturn]] void invariantBroken(char const* condition, char const* file, int line) noexcept;

inline void requireInvariant(bool holds, char const* condition, char const* file, int line) {
  if (!holds) [[unlikely]] {
    invariantBroken(condition, file, line);
  }
}

}  // namespace Vesk
