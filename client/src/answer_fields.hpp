#pragma once
// Reading the members of one answer object, by exact name, with the answer records' type rules:
// the core's readers of a dynamic value, every fault of a present member reported as invalid.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "larkspire/client/api_records.hpp"
#include "larkspire/core/json_record.hpp"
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
    return read<T>(name, [](core::JsonValueIn& in, T& out) { return core::read_integer(in, out); });
  }

 private:
  static core::Unexpected<std::string> missing(std::string_view name);
  static core::Unexpected<std::string> invalid(std::string_view name);

  // The member read by read(JsonValueIn&, T&).
  template <typename T, typename F>
  RecordResult<T> read(std::string_view name, F&& read) const {
    const nlohmann::json* value = member(name);
    if (value == nullptr) return missing(name);
    core::JsonValueIn in(*value);
    RecordResult<T> out{T{}};
    if (!read(in, *out)) return invalid(name);
    return out;
  }

  const nlohmann::json& value_;
};

}  // namespace larkspire::client
