// Decoding checks the whole text before writing anything, in this order, so that of several
// faults the one reported is fixed: the symbols from left to right (a "=" followed by a symbol
// is an invalid symbol at that "="), the number of symbols (a remainder of 1 modulo 4 cannot
// stand), the padding (exactly as many "=" as make the length a multiple of four), and the
// unused low bits of the last symbol (they must be zero).

#include "larkspire/core/base64.hpp"

#include <array>

namespace larkspire::core {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kNotSymbol = 0xFF;

constexpr std::array<std::uint8_t, 256> make_base64_values() {
  std::array<std::uint8_t, 256> values{};
  values.fill(kNotSymbol);
  for (std::uint8_t v = 0; v < 64; ++v) values[static_cast<unsigned char>(kAlphabet[v])] = v;
  return values;
}

constexpr std::array<std::uint8_t, 256> kSymbolValue = make_base64_values();

std::uint32_t symbol_value(char c) {
  return kSymbolValue[static_cast<unsigned char>(c)];
}

std::string symbol_fault(const char* lead, unsigned char byte, std::size_t offset) {
  return std::string(lead) + " " + std::to_string(byte) + ", offset " + std::to_string(offset) +
         ".";
}

// The first fault of text, or an empty text.
std::string first_fault(std::string_view text, std::size_t& symbols) {
  std::size_t padding_start = text.size();
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '=') {
      if (padding_start == text.size()) padding_start = at;
      continue;
    }
    if (symbol_value(c) == kNotSymbol) {
      return symbol_fault("Invalid symbol", static_cast<unsigned char>(c), at);
    }
    if (padding_start != text.size()) return symbol_fault("Invalid symbol", '=', padding_start);
  }
  symbols = padding_start;
  const std::size_t tail = symbols % 4;
  if (tail == 1) return "Invalid input length: " + std::to_string(symbols);
  if (text.size() - symbols != (4 - tail) % 4) return "Invalid padding";
  if (tail != 0) {
    const std::uint32_t unused_bits = tail == 2 ? 0x0F : 0x03;
    const char last = text[symbols - 1];
    if ((symbol_value(last) & unused_bits) != 0) {
      return symbol_fault("Invalid last symbol", static_cast<unsigned char>(last), symbols - 1);
    }
  }
  return {};
}

}  // namespace

std::size_t b64_encoded_size(std::size_t byte_count) {
  return (byte_count + 2) / 3 * 4;
}

namespace {

// Writes the Base64 text of bytes at out, which has room for all of it.
void encode_to(char* out, std::span<const std::uint8_t> bytes) {
  std::size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3) {
    const std::uint32_t group = (bytes[at] << 16) | (bytes[at + 1] << 8) | bytes[at + 2];
    *out++ = kAlphabet[group >> 18];
    *out++ = kAlphabet[(group >> 12) & 0x3F];
    *out++ = kAlphabet[(group >> 6) & 0x3F];
    *out++ = kAlphabet[group & 0x3F];
  }
  const std::size_t rest = bytes.size() - at;
  if (rest == 0) return;
  const std::uint32_t group = (bytes[at] << 16) | (rest == 2 ? bytes[at + 1] << 8 : 0);
  *out++ = kAlphabet[group >> 18];
  *out++ = kAlphabet[(group >> 12) & 0x3F];
  *out++ = rest == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=';
  *out = '=';
}

}  // namespace

void b64_encode_append(std::string& out, std::span<const std::uint8_t> bytes) {
  const std::size_t at = out.size();
  out.resize(at + b64_encoded_size(bytes.size()));
  encode_to(out.data() + at, bytes);
}

std::string b64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(b64_encoded_size(bytes.size()));
  b64_encode_append(out, bytes);
  return out;
}

Result<Ok, std::string> b64_decode_into(std::string_view text, std::vector<std::uint8_t>& out) {
  std::size_t symbols = 0;
  if (std::string fault = first_fault(text, symbols); !fault.empty()) return fail(std::move(fault));
  const std::size_t tail = symbols % 4;
  const std::size_t start = out.size();
  const std::size_t size = start + symbols / 4 * 3 + (tail == 0 ? 0 : tail - 1);
  out.reserve(size);  // exactly: growing would leave a copy of the bytes behind
  out.resize(size);
  std::uint8_t* bytes = out.data() + start;
  std::size_t at = 0;
  for (; at + 4 <= symbols; at += 4) {
    const std::uint32_t group = (symbol_value(text[at]) << 18) |
                                (symbol_value(text[at + 1]) << 12) |
                                (symbol_value(text[at + 2]) << 6) | symbol_value(text[at + 3]);
    *bytes++ = static_cast<std::uint8_t>(group >> 16);
    *bytes++ = static_cast<std::uint8_t>(group >> 8);
    *bytes++ = static_cast<std::uint8_t>(group);
  }
  if (tail == 0) return Ok{};
  std::uint32_t group = (symbol_value(text[at]) << 18) | (symbol_value(text[at + 1]) << 12);
  if (tail == 3) group |= symbol_value(text[at + 2]) << 6;
  *bytes++ = static_cast<std::uint8_t>(group >> 16);
  if (tail == 3) *bytes = static_cast<std::uint8_t>(group >> 8);
  return Ok{};
}

Result<std::vector<std::uint8_t>, std::string> b64_decode(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  LARKSPIRE_TRY(b64_decode_into(text, bytes));
  return bytes;
}

void b64_field::serialize(JsonWriter& out, std::span<const std::uint8_t> bytes) {
  const std::span<char> text = out.raw_value(b64_encoded_size(bytes.size()) + 2);
  text.front() = '"';
  encode_to(text.data() + 1, bytes);
  text.back() = '"';
}

}  // namespace larkspire::core
