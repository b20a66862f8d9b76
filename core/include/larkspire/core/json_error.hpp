#pragma once
// The error of every JSON read: a message and, when the record was read from text, the position
// of the last character the reader examined.

#include <cstdint>
#include <optional>
#include <string>

namespace larkspire::core {

struct JsonPosition {
  std::uint64_t line = 1;    // from 1
  std::uint64_t column = 0;  // from 1, in bytes within the line
  bool operator==(const JsonPosition&) const = default;
};

struct JsonError {
  std::string message;
  std::optional<JsonPosition> position;

  // The message, followed by " at line {} column {}" when the error carries a position.
  std::string text() const;
  bool operator==(const JsonError&) const = default;
};

}  // namespace larkspire::core
