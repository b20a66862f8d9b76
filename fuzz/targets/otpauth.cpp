// One-time-code secrets as the user types them: a bare Base32 text or an otpauth URI.

#include <algorithm>

#include "fuzz_support.hpp"
#include "larkspire/core/base32.hpp"
#include "larkspire/core/totp.hpp"

namespace {

using namespace larkspire::core;

void check_config(const TotpConfig& config) {
  LARKSPIRE_FUZZ_CHECK(check_totp_params(config.period, config.digits).has_value());
  auto code = totp_code_at(config, 1'700'000'000);
  if (!code) {
    LARKSPIRE_FUZZ_CHECK(!core_error_text(code.error()).empty());
    return;
  }
  const std::string_view digits(*code);
  LARKSPIRE_FUZZ_CHECK(digits.size() == config.digits);
  LARKSPIRE_FUZZ_CHECK(
      std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  larkspire::fuzz::FuzzInput input(data, size);
  const bool uri = (input.byte() & 1) != 0;
  const std::string_view text = input.rest();
  auto config = uri ? parse_otpauth_uri(text) : totp_from_secret(text);
  if (!config) {
    LARKSPIRE_FUZZ_CHECK(!core_error_text(config.error()).empty());
    return 0;
  }
  check_config(*config);
  if (!uri) {
    // The typed secret is its normalized Base32 text, with the default settings.
    auto secret = decode_base32(normalize_secret(text));
    LARKSPIRE_FUZZ_CHECK(secret.has_value() && *secret == config->secret);
    LARKSPIRE_FUZZ_CHECK(config->digits == 6 && config->period == 30 &&
                         config->algorithm == TotpAlgorithm::SHA1);
  }
  return 0;
}
