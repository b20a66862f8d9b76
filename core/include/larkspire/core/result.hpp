#pragma once
// A value or an error. std::expected needs C++23 and a newer clang than the fuzzing toolchain has,
// so the core carries this small subset of its interface.
//
// The error lives on the heap, so that a result on the path that succeeds is its value and a flag:
// results are returned through every layer of the readers, and errors are rare.

#include <memory>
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

// An error handed on from one result to the next in its box (see LARKSPIRE_TRY).
template <typename E>
struct PassedError {
  std::unique_ptr<E> error;
};

template <typename T, typename E>
class [[nodiscard]] Result {
 public:
  Result(T value) : has_value_(true) { std::construct_at(&value_, std::move(value)); }
  // The value built in place from args.
  template <typename... Args>
  explicit Result(std::in_place_t, Args&&... args) : has_value_(true) {
    std::construct_at(&value_, std::forward<Args>(args)...);
  }
  template <typename G>
  Result(Unexpected<G> unexpected) : error_(std::make_unique<E>(std::move(unexpected.error))) {}
  template <typename G>
  Result(PassedError<G>&& passed) : error_(take_box(std::move(passed))) {}

  Result(const Result& other) requires std::is_copy_constructible_v<T> &&
      std::is_copy_constructible_v<E> : has_value_(other.has_value_) {
    if (has_value_)
      std::construct_at(&value_, other.value_);
    else if (other.error_)
      error_ = std::make_unique<E>(*other.error_);
  }
  Result(Result&& other) noexcept(std::is_nothrow_move_constructible_v<T>)
      : has_value_(other.has_value_), error_(std::move(other.error_)) {
    if (has_value_) std::construct_at(&value_, std::move(other.value_));
  }
  Result& operator=(const Result& other) requires std::is_copy_constructible_v<T> &&
      std::is_copy_constructible_v<E> {
    if (this != &other) *this = Result(other);
    return *this;
  }
  Result& operator=(Result&& other) noexcept(std::is_nothrow_move_constructible_v<T>) {
    if (this == &other) return *this;
    drop_value();
    error_ = std::move(other.error_);
    if (other.has_value_) {
      std::construct_at(&value_, std::move(other.value_));
      has_value_ = true;  // only once it stands
    }
    return *this;
  }
  // An error in place of what the result held.
  template <typename G>
  Result& operator=(Unexpected<G> unexpected) {
    auto box = std::make_unique<E>(std::move(unexpected.error));  // first: it may throw
    drop_value();
    error_ = std::move(box);
    return *this;
  }
  template <typename G>
  Result& operator=(PassedError<G>&& passed) {
    auto box = take_box(std::move(passed));
    drop_value();
    error_ = std::move(box);
    return *this;
  }
  ~Result() {
    if (has_value_) std::destroy_at(&value_);
  }

  bool has_value() const { return has_value_; }
  explicit operator bool() const { return has_value_; }

  // The value, or std::bad_variant_access when there is none (as std::get would).
  T& value() & {
    if (!has_value_) wrong_state();
    return value_;
  }
  const T& value() const& {
    if (!has_value_) wrong_state();
    return value_;
  }
  T&& value() && {
    if (!has_value_) wrong_state();
    return std::move(value_);
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // The error, or std::bad_variant_access when there is none (a value, or moved away).
  E& error() & {
    if (!error_) wrong_state();
    return *error_;
  }
  const E& error() const& {
    if (!error_) wrong_state();
    return *error_;
  }
  E&& error() && {
    if (!error_) wrong_state();
    return std::move(*error_);
  }
  // The error with its box, for a result of the enclosing function.
  PassedError<E> pass_error() && {
    if (!error_) wrong_state();
    return {std::move(error_)};
  }

 private:
  template <typename G>
  static std::unique_ptr<E> take_box(PassedError<G>&& passed) {
    if (!passed.error) wrong_state();
    if constexpr (std::is_same_v<G, E>)
      return std::move(passed.error);
    else
      return std::make_unique<E>(std::move(*passed.error));
  }
  [[noreturn]] static void wrong_state() { throw std::bad_variant_access(); }
  void drop_value() {
    if (has_value_) std::destroy_at(&value_);
    has_value_ = false;
  }

  bool has_value_ = false;
  std::unique_ptr<E> error_;  // set exactly when there is no value (until moved from)
  union {
    T value_;
  };
};

// A result without a value.
struct Ok {};

// A value, or the sentence that says why there is none.
template <typename T>
using TextResult = Result<T, std::string>;

}  // namespace larkspire::core

// Evaluates a Result expression to its value, or returns its error from the enclosing function:
// the same box when that function's error type is the same, else converted to it. A statement
// expression (GCC and Clang), so the one macro serves `LARKSPIRE_TRY(f());`, `auto x =
// LARKSPIRE_TRY(f());` and `out = LARKSPIRE_TRY(f());`. The value is moved out of a temporary and
// copied from a variable.
#define LARKSPIRE_TRY(expr)                                                           \
  ({                                                                                  \
    auto&& larkspire_try_result_ = (expr);                                            \
    if (!larkspire_try_result_) return std::move(larkspire_try_result_).pass_error(); \
    std::forward<decltype(larkspire_try_result_)>(larkspire_try_result_).value();     \
  })
