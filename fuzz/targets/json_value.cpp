// JSON text into a dynamic value: the pull reader, the value builder and nlohmann's own parser
// must agree on what is JSON and on what it says.

#include "larkspire/core/json_value.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string_view>

#include "fuzz_support.hpp"
#include "larkspire/core/json_reader.hpp"
#include "larkspire/core/json_writer.hpp"

namespace {

using larkspire::core::JsonError;
using larkspire::core::JsonReader;
using larkspire::core::parse_json;

// One message, and a position on a character of the text (column 0 only for an empty line).
bool well_placed(std::string_view text, const JsonError& error) {
  if (error.message.empty() || !error.position) return false;
  std::size_t line_start = 0;
  for (std::uint64_t line = 1; line < error.position->line; ++line) {
    line_start = text.find('\n', line_start);
    if (line_start == std::string_view::npos) return false;
    ++line_start;
  }
  const std::size_t line_end = std::min(text.find('\n', line_start), text.size());
  return error.position->column <= line_end - line_start + (line_end < text.size() ? 1 : 0);
}

// Skipping checks a document exactly as building its value does.
larkspire::core::JsonResult<larkspire::core::Ok> skip_document(std::string_view text) {
  JsonReader reader(text);
  LARKSPIRE_TRY(reader.skip_value());
  return reader.finish();
}

// Our reader refuses what nlohmann accepts only for these: nesting past our limit, a number
// whose magnitude no double holds, a leading byte order mark (nlohmann skips one) and a zero
// byte after the value (nlohmann takes it for the end of the input).
bool refusal_of_our_own(std::string_view text, const JsonError& error) {
  return error.message == "recursion limit exceeded" || error.message == "number out of range" ||
         text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos;
}

// Our string writer escapes exactly as nlohmann's compact dump does, names and values alike.
void check_string_writer(const nlohmann::json& value) {
  auto check = [](const std::string& text) {
    std::string written;
    larkspire::core::write_json_string(written, text);
    LARKSPIRE_FUZZ_CHECK(written == nlohmann::json(text).dump());
    LARKSPIRE_FUZZ_CHECK(written.size() == larkspire::core::json_string_size(text));
  };
  if (value.is_string()) check(value.get_ref<const std::string&>());
  if (value.is_object()) {
    for (const auto& [name, member] : value.items()) {
      check(name);
      check_string_writer(member);
    }
  }
  if (value.is_array()) {
    for (const auto& element : value) check_string_writer(element);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  larkspire::fuzz::FuzzInput input(data, size);
  const std::string_view text = input.rest();

  auto ours = parse_json(text);
  auto skipped = skip_document(text);
  LARKSPIRE_FUZZ_CHECK(ours.has_value() == skipped.has_value());
  if (!ours) {
    LARKSPIRE_FUZZ_CHECK(well_placed(text, ours.error()));
    LARKSPIRE_FUZZ_CHECK(ours.error() == skipped.error());
  }

  const auto theirs = nlohmann::json::parse(text, nullptr, false);
  if (ours) {
    LARKSPIRE_FUZZ_CHECK(!theirs.is_discarded());
    LARKSPIRE_FUZZ_CHECK(*ours == theirs);
    // What nlohmann writes of the value reads back to the same value.
    auto again = parse_json(ours->dump());
    LARKSPIRE_FUZZ_CHECK(again.has_value() && *again == *ours);
    check_string_writer(*ours);
  } else if (!theirs.is_discarded()) {
    LARKSPIRE_FUZZ_CHECK(refusal_of_our_own(text, ours.error()));
  }
  return 0;
}
