#pragma once
// A value or an error. std::expected needs C++23 and a newer clang than the fuzzing toolchain has,
// so the core carries this small subset of its interface.

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace larkspire::core {

template <typename E>
struct Unexpected {
  E error;
};

template <typename E>
Unexpected<std::decay_t<E>> fail(E&& error) {
  return {std::forward<E>(error)};
}

template <typename T, typename E>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  template <typename G>
  Result(Unexpected<G> unexpected) : state_(std::in_place_index<1>, std::move(unexpected.error)) {}

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & {
    assert(has_value());
    return std::get<0>(state_);
  }
  const T& value() const& {
    assert(has_value());
    return std::get<0>(state_);
  }
  T&& value() && {
    assert(has_value());
    return std::get<0>(std::move(state_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  E& error() & {
    assert(!has_value());
    return std::get<1>(state_);
  }
  const E& error() const& {
    assert(!has_value());
    return std::get<1>(state_);
  }
  E&& error() && {
    assert(!has_value());
    return std::get<1>(std::move(state_));
  }

 private:
  std::variant<T, E> state_;
};

// A result without a value.
struct Ok {};

// A value, or the sentence that says why there is none.
template <typename T>
using TextResult = Result<T, std::string>;

}  // namespace larkspire::core

// Evaluates a Result expression to its value, or returns its error from the enclosing function,
// where it converts to that function's error type. A statement expression (GCC and Clang), so the
// one macro serves `LARKSPIRE_TRY(f());`, `auto x = LARKSPIRE_TRY(f());` and
// `out = LARKSPIRE_TRY(f());`. The value is moved out of a temporary and copied from a variable.
#define LARKSPIRE_TRY(expr)                                                     \
  ({                                                                            \
    auto&& larkspire_try_result_ = (expr);                                      \
    if (!larkspire_try_result_)                                                 \
      return ::larkspire::core::fail(std::move(larkspire_try_result_).error()); \
    std::forward<decltype(larkspire_try_result_)>(larkspire_try_result_).value(); \
  })
