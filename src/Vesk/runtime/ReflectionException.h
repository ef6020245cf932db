// The errors of reflection, one class for each kind.
#pragma once

#include "Vesk/Exception.h"

namespace Vesk {

class ReflectionException : public Exception {
 public:
  ReflectionException(String8 message, String8 subject)
      : Exception(std::move(message)), subject_(std::move(subject)) {}

  /// The type, attribute or parameter that the error is about.
  String8 const& subject() const { return subject_; }

 private:
  String8 subject_;
};

/// An argument is missing, or is of another type than the one wanted.
class TypeException : public ReflectionException {
  using ReflectionException::ReflectionException;
};
/// An index was given to an operation that takes none.
class BadIndexAttrException : public ReflectionException {
  using ReflectionException::ReflectionException;
};
/// There are more arguments than parameters.
class UnknownArgException : public ReflectionException {
  using ReflectionException::ReflectionException;
};
/// The type has no such attribute.
class UnknownAttrException : public ReflectionException {
  using ReflectionException::ReflectionException;
};
/// The attribute or the type does not offer the operation.
class OpNotSupportedException : public ReflectionException {
  using ReflectionException::ReflectionException;
};
/// A change was asked of a read-only adapter.
class ConstException : public ReflectionException {
  using ReflectionException::ReflectionException;
};

}  // namespace Vesk
