// Checks, at compile time, of the types by which hosts take the model's functions.
#pragma once

namespace Vesk::Testing {

/// Compiles only when `function` converts to a Spelled without a cast: its parameters must be
/// exactly those spelled, each by value or by const reference as written. Spelling the type also
/// picks one function of an overload set, and the deduced one of a function template. Where the
/// compiler cannot convert the pointer in a constant expression, as for a member that an adapter
/// inherits from a layer of its pattern, check the call in `static_assert(requires { ... })`.
template <class Spelled>
constexpr bool takes(Spelled /*function*/) {
  return true;
}

}  // namespace Vesk::Testing
