#include <cstdint>

#include "icu_decoder.hpp"
#include "larkspire/client/text_decoding.hpp"
#include "single_byte_indexes.hpp"
#include "utf_append.hpp"

namespace larkspire::client {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The standard's UTF-8 decoder: each maximal subpart of an ill-formed sequence becomes one
// U+FFFD, and the byte that ended it is read again.
void decode_utf8(std::string_view bytes, std::string& out) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    int needed = 0;
    unsigned char lower = 0x80, upper = 0xBF;
    if (byte >= 0xC2 && byte <= 0xDF) {
      needed = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      needed = 2;
      if (byte == 0xE0) lower = 0xA0;
      if (byte == 0xED) upper = 0x9F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      needed = 3;
      if (byte == 0xF0) lower = 0x90;
      if (byte == 0xF4) upper = 0x8F;
    } else {
      append_utf8(out, kReplacement);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool complete = true;
    for (int k = 0; k < needed; ++k, ++j) {
      if (j >= n) {
        complete = false;
        break;
      }
      auto next = static_cast<unsigned char>(bytes[j]);
      if (next < lower || next > upper) {
        complete = false;
        break;
      }
      lower = 0x80;
      upper = 0xBF;
    }
    if (complete) {
      out.append(bytes.substr(i, j - i));
    } else {
      append_utf8(out, kReplacement);
    }
    i = j;
  }
}

void decode_utf16(std::string_view bytes, bool big_endian, std::string& out) {
  Utf16Appender appender(out);
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    auto first = static_cast<unsigned char>(bytes[i]);
    auto second = static_cast<unsigned char>(bytes[i + 1]);
    appender.add(static_cast<char16_t>(big_endian ? (first << 8) | second : (second << 8) | first));
  }
  // A lone trailing byte and a lead surrogate left open make a single error together.
  appender.finish(i < bytes.size());
}

void decode_single_byte(std::string_view bytes, const SingleByteIndex& index, std::string& out) {
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      append_utf8(out, index[byte - 0x80]);
    }
  }
}

void decode_user_defined(std::string_view bytes, std::string& out) {
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      append_utf8(out, 0xF780 + byte - 0x80);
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
      decode_utf8(bytes, out);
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
      if (!bytes.empty()) append_utf8(out, kReplacement);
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
