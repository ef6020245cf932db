// The description of a function attribute, as it follows from the member function's type.
#pragma once

#include <iterator>
#include <utility>

#include "Vesk/model/Parameters.h"

namespace Vesk {

/// Parameter number `index` of the function attribute A.
template <class A, std::size_t index, class T>
struct FunctionParameter {
  static constexpr char const* name = A::parameterNames[index];
  using Value = std::remove_cvref_t<T>;
};

template <class MemberFunction>
struct Signature;

template <class R, class X, class... P>
struct Signature<R (X::*)(P...)> {
  /// What the registry calls the result.
  using Result = std::conditional_t<std::is_void_v<R>, void*, std::remove_cvref_t<R>>;

  template <class A>
  static constexpr auto parametersOf() {
    static_assert(std::size(A::parameterNames) == sizeof...(P) + 1, "name each parameter");
    return numbered<A>(std::index_sequence_for<P...>{});
  }

 private:
  template <class A, std::size_t... index>
  static constexpr auto numbered(std::index_sequence<index...>) {
    return AttributeList<FunctionParameter<A, index, P>...>{};
  }
};

template <class R, class X, class... P>
struct Signature<R (X::*)(P...) const> : Signature<R (X::*)(P...)> {};

template <class A>
constexpr auto functionParametersOf() {
  return A::Function::template parametersOf<A>();
}

}  // namespace Vesk
