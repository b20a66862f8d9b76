// A whole answer as the transport hands it over: status, Content-Type and body bytes, decoded by
// the charset and read as JSON (or kept as text for the record readers), or turned into the error
// the status means.

#include "fuzz_support.hpp"
#include "larkspire/client/server_request.hpp"
#include "larkspire/client/text_decoding.hpp"
#include "larkspire/core/json_value.hpp"
#include "larkspire/core/unicode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace larkspire;
  fuzz::FuzzInput input(data, size);
  client::HttpResponse response;
  const unsigned high = input.byte();
  response.status = 100 + (high * 256 + input.byte()) % 500;
  const bool sent_token = (high & 0x80) != 0;
  const std::string_view content_type = input.line();
  if (!content_type.empty()) {
    response.headers.push_back({"Content-Type", core::SecretString(content_type)});
  }
  const std::string_view body = input.rest();
  response.body = core::SecretString(body);

  auto answer = client::read_answer(response, sent_token);
  LARKSPIRE_FUZZ_CHECK(answer.has_value() == (response.status >= 200 && response.status <= 299));
  // The text that the record readers get parses to the same value, or fails the same way.
  auto text = client::read_answer_text(response, sent_token);
  LARKSPIRE_FUZZ_CHECK(text.has_value() == answer.has_value());
  if (text) LARKSPIRE_FUZZ_CHECK(client::parse_answer(*text) == *answer);
  if (!text) LARKSPIRE_FUZZ_CHECK(text.error() == answer.error());
  if (!answer) {
    // The page is sent this text as JSON: it must be UTF-8.
    const std::string message = answer.error().message();
    LARKSPIRE_FUZZ_CHECK(!message.empty());
    LARKSPIRE_FUZZ_CHECK(core::is_well_formed_utf8(message));
    return 0;
  }
  const auto encoding = client::encoding_for_content_type(
      content_type.empty() ? std::nullopt : std::optional<std::string_view>(content_type));
  auto expected = core::parse_json(client::decode_text(body, encoding));
  LARKSPIRE_FUZZ_CHECK(expected ? *answer == *expected : answer->is_null());
  return 0;
}
