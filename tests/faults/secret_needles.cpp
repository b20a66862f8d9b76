#include "faults/secret_needles.hpp"

#include "larkspire/core/base64.hpp"

namespace larkspire::testing {
namespace {

std::string hex(std::span<const std::uint8_t> bytes, const char* digits) {
  std::string out;
  out.reserve(2 * bytes.size());
  for (std::uint8_t byte : bytes) {
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
  }
  return out;
}

}  // namespace

void SecretNeedles::add_text(std::string label, std::string_view secret) {
  needles_.push_back({std::move(label), std::string(secret)});
}

void SecretNeedles::add_bytes(std::string label, std::span<const std::uint8_t> secret) {
  needles_.push_back({label + " (hex)", hex(secret, "0123456789abcdef")});
  needles_.push_back({label + " (HEX)", hex(secret, "0123456789ABCDEF")});
  // Unpadded, so that the key is also found inside a longer Base64 text that starts with it.
  std::string base64 = core::b64_encode(secret);
  while (!base64.empty() && base64.back() == '=') base64.pop_back();
  if (base64.size() > 4) base64.resize(base64.size() - 2);
  needles_.push_back({label + " (Base64)", std::move(base64)});
}

std::string SecretNeedles::found_in(std::string_view text) const {
  std::string found;
  for (const Needle& needle : needles_) {
    if (needle.text.empty() || text.find(needle.text) == std::string_view::npos) continue;
    if (!found.empty()) found += ", ";
    found += needle.label;
  }
  return found;
}

}  // namespace larkspire::testing
