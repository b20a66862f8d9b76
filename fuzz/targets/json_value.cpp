// JSON text into a dynamic value: the pull reader, the value builder and nlohmann's own parser
// must agree on what is JSON and on what it says.

#include "larkspire/core/json_value.hpp"

#include <nlohmann/json.hpp>
#include <string_view>

#include "fuzz_support.hpp"
#include "larkspire/core/json_reader.hpp"
#include "larkspire/core/json_writer.hpp"

namespace {

using larkspire::core::JsonError;
using larkspire::core::JsonReader;
using larkspire::core::parse_json;

bool well_placed(const JsonError& error) {
  return !error.message.empty() && error.position.has_value() && error.position->line >= 1;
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
    LARKSPIRE_FUZZ_CHECK(well_placed(ours.error()));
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
