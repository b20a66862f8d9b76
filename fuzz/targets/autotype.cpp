// Auto-type templates from item contents, with the item's own username and password.

#include "larkspire/core/autotype.hpp"

#include <variant>

#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace larkspire::core;
  larkspire::fuzz::FuzzInput input(data, size);
  const bool has_code = (input.byte() & 1) != 0;
  AutotypeValues values;
  values.username = input.line();
  values.password = input.line();
  if (has_code) values.totp_code = input.line();
  const std::string_view template_text = input.rest();

  auto steps = parse_autotype(template_text, values);
  if (!steps) {
    LARKSPIRE_FUZZ_CHECK(steps.error().kind == CoreErrorKind::Autotype);
    LARKSPIRE_FUZZ_CHECK(!core_error_text(steps.error()).empty());
    return 0;
  }
  bool after_text = false;
  for (const AutotypeStep& step : *steps) {
    if (const auto* text = std::get_if<AutotypeText>(&step)) {
      LARKSPIRE_FUZZ_CHECK(!text->text.empty());
      LARKSPIRE_FUZZ_CHECK(!after_text);
    } else if (const auto* delay = std::get_if<AutotypeDelay>(&step)) {
      LARKSPIRE_FUZZ_CHECK(delay->milliseconds <= 10000);
    }
    after_text = std::holds_alternative<AutotypeText>(step);
  }
  // Literal text is typed as it stands.
  if (template_text.find('{') == std::string_view::npos) {
    LARKSPIRE_FUZZ_CHECK(steps->size() == (template_text.empty() ? 0u : 1u));
    if (!template_text.empty()) {
      LARKSPIRE_FUZZ_CHECK(std::string_view(std::get<AutotypeText>((*steps)[0]).text) ==
                           template_text);
    }
  }
  // Values are inserted as they are, braces and all.
  auto username = parse_autotype("{USERNAME}", values);
  LARKSPIRE_FUZZ_CHECK(username.has_value());
  LARKSPIRE_FUZZ_CHECK(values.username.empty()
                           ? username->empty()
                           : std::string_view(std::get<AutotypeText>(username->at(0)).text) ==
                                 values.username);
  return 0;
}
