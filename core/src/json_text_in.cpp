// Record reading from text. A value of the wrong type is reported at the last character needed
// to describe it: a scalar's last character (it is read whole, so its syntax is checked first),
// or the opening bracket of an array or object. Range and Base64 faults are reported at the
// value's last character, a repeated member at the ":" after its name, a missing one at the
// object's closing brace.

#include <algorithm>

#include "larkspire/core/json_record.hpp"

namespace larkspire::core {

JsonError JsonTextIn::wrong_type(JsonType found, std::string_view expected) {
  std::string description;
  switch (found) {
    case JsonType::Boolean: {
      auto value = reader_.read_bool();
      if (!value) return std::move(value).error();
      description = found_boolean(*value);
      break;
    }
    case JsonType::Number: {
      auto number = reader_.read_number();
      if (!number) return std::move(number).error();
      description = found_number(*number);
      break;
    }
    case JsonType::String: {
      std::string scratch;
      auto text = reader_.read_string(scratch);
      if (!text) return std::move(text).error();
      description = found_string(*text);
      break;
    }
    case JsonType::Null: {
      if (auto null = reader_.read_null(); !null) return std::move(null).error();
      description = found_kind(found);
      break;
    }
    case JsonType::Array:
    case JsonType::Object:
      description = found_kind(found);
      break;
  }
  return reader_.error(invalid_type_message(description, expected));
}

JsonError JsonTextIn::not_expected(std::string_view expected) {
  auto type = reader_.peek();
  if (!type) return std::move(type).error();
  return wrong_type(*type, expected);
}

JsonResult<std::string_view> JsonTextIn::borrow_text(std::string& scratch,
                                                     std::string_view expected) {
  LARKSPIRE_TRY(expect(JsonType::String, expected));
  std::string_view plain;
  if (reader_.read_plain_string(plain)) return plain;
  auto raw = LARKSPIRE_TRY(reader_.read_raw_string());
  if (!raw.escaped) return raw.raw;
  if (!scratch.empty()) wipe_string(scratch);
  scratch.reserve(raw.raw.size());
  raw.decode_into(scratch);
  return std::string_view(scratch);
}

JsonResult<Ok> JsonTextIn::text(std::string& out, std::string_view expected) {
  LARKSPIRE_TRY(expect(JsonType::String, expected));
  std::string_view plain;
  if (reader_.read_plain_string(plain)) {
    if (!out.empty()) wipe_string(out);
    out.append(plain);  // into the emptied string, as assign() would, in fewer steps
    return Ok{};
  }
  auto raw = LARKSPIRE_TRY(reader_.read_raw_string());
  if (!out.empty()) wipe_string(out);
  if (raw.escaped) {
    // Reserved whole first, so that growing never leaves a copy behind.
    out.reserve(raw.raw.size());
    raw.decode_into(out);
  } else {
    out.assign(raw.raw);
  }
  return Ok{};
}

JsonResult<Ok> JsonTextIn::boolean(bool& out) {
  LARKSPIRE_TRY(expect(JsonType::Boolean, kExpectBoolean));
  out = LARKSPIRE_TRY(reader_.read_bool());
  return Ok{};
}

JsonResult<std::uint64_t> JsonTextIn::unsigned_integer(UintWidth width) {
  LARKSPIRE_TRY(expect(JsonType::Number, width.name));
  auto number = LARKSPIRE_TRY(reader_.read_number());
  auto value = uint_in_range(number, width);
  if (!value) return fail(reader_.error(std::move(value).error()));
  return *value;
}

JsonResult<std::int64_t> JsonTextIn::signed_integer(IntWidth width) {
  LARKSPIRE_TRY(expect(JsonType::Number, width.name));
  auto number = LARKSPIRE_TRY(reader_.read_number());
  auto value = int_in_range(number, width);
  if (!value) return fail(reader_.error(std::move(value).error()));
  return *value;
}

std::size_t JsonTextIn::array_size_hint(std::size_t min_element_bytes) {
  const JsonReader::Checkpoint start = reader_.checkpoint();
  std::size_t count = 0;
  auto scan = [&]() -> JsonResult<std::size_t> {
    if (LARKSPIRE_TRY(reader_.peek()) != JsonType::Array) return std::size_t{0};
    const std::size_t begin = reader_.position();
    LARKSPIRE_TRY(reader_.begin_array());
    for (;;) {
      if (!LARKSPIRE_TRY(reader_.next_element())) return reader_.position() - begin;
      ++count;
      LARKSPIRE_TRY(reader_.skip_value());
    }
  };
  auto bytes = scan();
  reader_.rewind(start);
  if (!bytes) return 0;  // the read itself reports the fault, where it meets it
  return std::min(count, *bytes / std::max<std::size_t>(min_element_bytes, 1));
}

JsonResult<bool> JsonTextIn::is_null() {
  if (LARKSPIRE_TRY(reader_.peek()) != JsonType::Null) return false;
  LARKSPIRE_TRY(reader_.read_null());
  return true;
}

}  // namespace larkspire::core
