#pragma once
// Standard Base64 (A-Z, a-z, 0-9, "+", "/", "=" padding), read only in canonical form, and the
// JSON form of every byte member.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "larkspire/core/json_reader.hpp"
#include "larkspire/core/json_writer.hpp"
#include "larkspire/core/result.hpp"
#include "larkspire/core/secret.hpp"

namespace larkspire::core {

std::size_t b64_encoded_size(std::size_t byte_count);
void b64_encode_append(std::string& out, std::span<const std::uint8_t> bytes);
std::string b64_encode(std::span<const std::uint8_t> bytes);

// Appends the decoded bytes to out (reserved to the exact size first), or leaves out as it was
// and answers the decoder's text: "Invalid symbol {byte}, offset {index}.",
// "Invalid input length: {symbols}", "Invalid padding" or "Invalid last symbol {byte}, offset
// {index}.".
Result<Ok, std::string> b64_decode_into(std::string_view text, std::vector<std::uint8_t>& out);
Result<std::vector<std::uint8_t>, std::string> b64_decode(std::string_view text);

// The JSON form of every byte member.
struct b64_field {
  // The bytes as a JSON string value.
  static void serialize(JsonWriter& out, std::span<const std::uint8_t> bytes);

  // A JSON string holding canonical Base64, into out (from JsonTextIn or JsonValueIn). A decoder
  // fault is placed at the string's closing quote.
  template <typename In>
  static JsonResult<Ok> deserialize(In& in, std::vector<std::uint8_t>& out) {
    SecretString scratch;  // the Base64 text of a secret is as secret as the bytes
    auto text = LARKSPIRE_TRY(in.borrow_text(scratch));
    auto decoded = b64_decode_into(text, out);
    if (!decoded) return fail(in.error(std::move(decoded).error()));
    return Ok{};
  }
};

}  // namespace larkspire::core
