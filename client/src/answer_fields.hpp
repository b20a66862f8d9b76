#pragma once
// Reading the members of one answer object, by exact name, with the answer records' type rules.

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "larkspire/client/api_records.hpp"
#include "larkspire/core/uuid.hpp"

namespace larkspire::client {

inline core::Unexpected<std::string> not_an_object() {
  return core::fail(std::string("expected an object"));
}

// The members of a value that is an object.
class AnswerFields {
 public:
  explicit AnswerFields(const nlohmann::json& value) : value_(value) {}

  RecordResult<std::string> text(std::string_view name) const;
  // Missing reads as `fallback`; null fails.
  RecordResult<std::string> text_or(std::string_view name, std::string_view fallback) const;
  // Missing or null reads as none.
  RecordResult<std::optional<std::string>> nullable_text(std::string_view name) const;
  RecordResult<bool> boolean(std::string_view name) const;
  RecordResult<core::Uuid> uuid(std::string_view name) const;
  RecordResult<std::vector<std::uint8_t>> base64(std::string_view name) const;
  const nlohmann::json* member(std::string_view name) const;

  // A number written without fraction or exponent, within T's range.
  template <typename T>
  RecordResult<T> integer(std::string_view name) const {
    const nlohmann::json* value = member(name);
    if (value == nullptr) return missing(name);
    if (value->is_number_unsigned()) {
      auto number = value->get<std::uint64_t>();
      if (number <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        return static_cast<T>(number);
      }
    } else if (value->is_number_integer()) {
      auto number = value->get<std::int64_t>();
      if (number >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
          number <= static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
        return static_cast<T>(number);
      }
    }
    return invalid(name);
  }

 private:
  static core::Unexpected<std::string> missing(std::string_view name);
  static core::Unexpected<std::string> invalid(std::string_view name);

  const nlohmann::json& value_;
};

}  // namespace larkspire::client

// Evaluates a RecordResult into `target`, or returns its failure.
#define LARKSPIRE_READ(target, expr)                                                    \
  do {                                                                                  \
    auto read_result_ = (expr);                                                         \
    if (!read_result_) return ::larkspire::core::fail(std::move(read_result_).error()); \
    target = std::move(*read_result_);                                                  \
  } while (0)
