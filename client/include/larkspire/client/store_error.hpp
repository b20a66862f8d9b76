#pragma once

#include <string>

#include "larkspire/core/result.hpp"

namespace larkspire::client {

// A failure of the local store: one SQLite reports (its extended result code and the
// connection's message) or a row that does not read (code 0).
struct StoreError {
  int sqlite_code = 0;
  std::string message;  // the display text, shown after "local storage error: "

  bool operator==(const StoreError&) const = default;
};

template <typename T>
using StoreResult = core::Result<T, StoreError>;

}  // namespace larkspire::client
