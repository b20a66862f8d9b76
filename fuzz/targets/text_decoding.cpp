// Answer charsets: labels, Content-Type parameters and decoding by every encoding.

#include "larkspire/client/text_decoding.hpp"

#include "fuzz_support.hpp"
#include "larkspire/core/unicode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace larkspire::client;
  larkspire::fuzz::FuzzInput input(data, size);
  const auto encoding =
      static_cast<Encoding>(input.byte() % (static_cast<int>(Encoding::XUserDefined) + 1));
  const std::string_view content_type = input.line();
  const std::string_view bytes = input.rest();

  // A label names its encoding, and every encoding's name is one of its labels.
  if (auto named = encoding_for_label(content_type); named && named != Encoding::Replacement) {
    LARKSPIRE_FUZZ_CHECK(encoding_for_label(encoding_name(*named)) == named);
  }
  // (The replacement encoding has labels, but its name is none of them.)
  if (encoding != Encoding::Replacement) {
    LARKSPIRE_FUZZ_CHECK(encoding_for_label(encoding_name(encoding)) == encoding);
  }
  if (auto charset = charset_parameter(content_type)) {
    LARKSPIRE_FUZZ_CHECK(encoding_for_content_type(content_type) ==
                         encoding_for_label(*charset).value_or(Encoding::Utf8));
  }

  // Decoding never fails and always gives UTF-8; UTF-8 without a mark stays as it is.
  const std::string text = decode_text(bytes, encoding);
  LARKSPIRE_FUZZ_CHECK(larkspire::core::is_well_formed_utf8(text));
  if (encoding == Encoding::Utf8 && larkspire::core::is_well_formed_utf8(bytes) &&
      !bytes.starts_with("\xEF\xBB\xBF")) {
    LARKSPIRE_FUZZ_CHECK(text == bytes);
  }
  // A single-byte encoding gives one character per byte.
  const bool single_byte = (encoding >= Encoding::Ibm866 && encoding <= Encoding::XMacCyrillic) ||
                           encoding == Encoding::XUserDefined;
  const bool marked = bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFE\xFF") ||
                      bytes.starts_with("\xFF\xFE");
  if (single_byte && !marked) {
    std::size_t characters = 0;
    for (char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    LARKSPIRE_FUZZ_CHECK(characters == bytes.size());
  }
  return 0;
}
