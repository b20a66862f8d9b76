#pragma once
// The outcome of a system call: a value or an OsError. Header-only, so that code built without
// the core library can use it.

#include <cassert>
#include <optional>
#include <utility>
#include <variant>

#include "larkspire/desktop/platform/os_error.hpp"

namespace larkspire::desktop::platform {

template <typename T>
class [[nodiscard]] OsResult {
 public:
  OsResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  OsResult(OsError error) : state_(std::in_place_index<1>, std::move(error)) {}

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
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const OsError& error() const {
    assert(!has_value());
    return std::get<1>(state_);
  }

 private:
  std::variant<T, OsError> state_;
};

// The outcome of a call without a value.
class [[nodiscard]] OsStatus {
 public:
  OsStatus() = default;  // success
  OsStatus(OsError error) : error_(std::move(error)) {}

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  const OsError& error() const {
    assert(error_);
    return *error_;
  }

 private:
  std::optional<OsError> error_;
};

}  // namespace larkspire::desktop::platform
