#pragma once
// The properties every JSON record reader keeps, checked on one input text:
// - an error has one non-empty message, with a position when read from text and none when read
//   from a parsed value;
// - what the writer makes of a record read from text reads back to the same record and is
//   written again byte for byte;
// - a text that reads as a record reads the same from nlohmann's parse of it, and from the
//   parse of the writer's text.

#include <nlohmann/json.hpp>
#include <string_view>

#include "fuzz_support.hpp"
#include "larkspire/core/json_error.hpp"

namespace larkspire::fuzz {

// from_text(text), from_value(json) and write(record) for one record type.
template <typename FromText, typename FromValue, typename Write>
void check_record_reader(std::string_view text, FromText from_text, FromValue from_value,
                         Write write) {
  auto record = from_text(text);
  const auto parsed = nlohmann::json::parse(text, nullptr, false);
  static const nlohmann::json kNull;
  auto from_parsed = from_value(parsed.is_discarded() ? kNull : parsed);
  if (!from_parsed) {
    LARKSPIRE_FUZZ_CHECK(!from_parsed.error().message.empty());
    LARKSPIRE_FUZZ_CHECK(!from_parsed.error().position.has_value());
  }
  if (!record) {
    const core::JsonError& error = record.error();
    LARKSPIRE_FUZZ_CHECK(!error.message.empty());
    LARKSPIRE_FUZZ_CHECK(error.position.has_value());
    return;
  }

  const auto written = write(*record);
  const std::string_view written_text(written);
  auto again = from_text(written_text);
  LARKSPIRE_FUZZ_CHECK(again.has_value());
  LARKSPIRE_FUZZ_CHECK(*again == *record);
  LARKSPIRE_FUZZ_CHECK(std::string_view(write(*again)) == written_text);

  if (!parsed.is_discarded()) {
    LARKSPIRE_FUZZ_CHECK(from_parsed.has_value());
    LARKSPIRE_FUZZ_CHECK(*from_parsed == *record);
  }
  auto from_written = from_value(nlohmann::json::parse(written_text));
  LARKSPIRE_FUZZ_CHECK(from_written.has_value() && *from_written == *record);
}

}  // namespace larkspire::fuzz
