#include <cstdint>

#include "icu_decoder.hpp"
#include "larkspire/client/text_decoding.hpp"
#include "larkspire/core/unicode.hpp"
#include "single_byte_indexes.hpp"

namespace larkspire::client {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void decode_utf16(std::string_view bytes, bool big_endian, std::string& out) {
  core::Utf16ToUtf8 appender(out);
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    auto first = static_cast<unsigned char>(bytes[i]);
    auto second = static_cast<unsigned char>(bytes[i + 1]);
    appender.add(static_cast<char16_t>(big_endian ? (first << 8) | second : (second << 8) | first));
  }
  // A lone trailing byte and a lead surrogate left open make a single error together.
  const bool open_surrogate = appender.finish();
  if (i < bytes.size() && !open_surrogate) core::append_utf8(out, kReplacement);
}

void decode_single_byte(std::string_view bytes, const SingleByteIndex& index, std::string& out) {
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      core::append_utf8(out, index[byte - 0x80]);
    }
  }
}

void decode_user_defined(std::string_view bytes, std::string& out) {
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      core::append_utf8(out, 0xF780 + byte - 0x80);
    }
  }
}

}  // namespace

std::string decode_text(std::string_view bytes, Encoding encoding) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    encoding = Encoding::Utf8;
    bytes.remove_prefix(3);
  } else if (bytes.substr(0, 2) == "\xFE\xFF") {
    encoding = Encoding::Utf16Be;
    bytes.remove_prefix(2);
  } else if (bytes.substr(0, 2) == "\xFF\xFE") {
    encoding = Encoding::Utf16Le;
    bytes.remove_prefix(2);
  }

  std::string out;
  out.reserve(bytes.size());
  if (const SingleByteIndex* index = single_byte_index(encoding)) {
    decode_single_byte(bytes, *index, out);
    return out;
  }
  switch (encoding) {
    case Encoding::Utf8:
      // One U+FFFD for each maximal subpart of a bad sequence.
      core::append_well_formed_utf8(out, bytes);
      break;
    case Encoding::Utf16Be:
      decode_utf16(bytes, true, out);
      break;
    case Encoding::Utf16Le:
      decode_utf16(bytes, false, out);
      break;
    case Encoding::XUserDefined:
      decode_user_defined(bytes, out);
      break;
    case Encoding::Replacement:
      // The whole stream is one error.
      if (!bytes.empty()) core::append_utf8(out, kReplacement);
      break;
    default:
      decode_with_icu(bytes, encoding, out);
      break;
  }
  return out;
}

Encoding encoding_for_content_type(std::optional<std::string_view> content_type) {
  if (!content_type) return Encoding::Utf8;
  auto charset = charset_parameter(*content_type);
  if (!charset) return Encoding::Utf8;
  return encoding_for_label(*charset).value_or(Encoding::Utf8);
}

}  // namespace larkspire::client
