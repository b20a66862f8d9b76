/*
 * Computes time-based one-time codes. totp_code_now turns a clock reading into whole seconds.
 * totp_code_at validates the parameters, encodes the time-step counter as an 8-byte big-endian
 * message, takes its HMAC through OpenSSL with the configured digest, and truncates that to a
 * decimal code. The MAC bytes are wiped as soon as the truncated value is taken. totp_code_json
 * renders a code and its remaining seconds as a small JSON object.
 */
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <array>
#include <cstdint>
#include <memory>

#include "larkspire/core/totp.hpp"

namespace larkspire::core {

namespace {

constexpr std::size_t kMaxMacSize = 64;  // HMAC-SHA-512

struct MacContextFree {
  void operator()(EVP_MAC_CTX* ctx) const { EVP_MAC_CTX_free(ctx); }
};
using MacContext = std::unique_ptr<EVP_MAC_CTX, MacContextFree>;

// The HMAC implementation, fetched once and kept for the life of the process.
EVP_MAC* hmac_implementation() {
  // As a function-local static, the fetch runs only once and is thread-safe. A failed fetch stays
  // null, and every later call then reports failure.
  static EVP_MAC* const mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  return mac;
}

// HMAC of the 8-byte message under the key; the MAC's length, or 0 when OpenSSL fails.
std::size_t compute_hmac(TotpAlgorithm algorithm, const SecretBytes& key,
                         const std::array<std::uint8_t, 8>& message,
                         std::array<std::uint8_t, kMaxMacSize>& mac) {
  EVP_MAC* implementation = hmac_implementation();
  if (implementation == nullptr) return 0;
  MacContext ctx(EVP_MAC_CTX_new(implementation));
  if (!ctx) return 0;
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST,
                                       const_cast<char*>(totp_algorithm_text(algorithm)), 0),
      OSSL_PARAM_construct_end()};
  // OpenSSL refuses a null key even with length 0, and an empty secret is a valid key.
  static const std::uint8_t kNoKey = 0;
  const std::uint8_t* key_bytes = key.empty() ? &kNoKey : key.data();
  std::size_t length = 0;
  if (EVP_MAC_init(ctx.get(), key_bytes, key.size(), params) != 1 ||
      EVP_MAC_update(ctx.get(), message.data(), message.size()) != 1 ||
      EVP_MAC_final(ctx.get(), mac.data(), &length, mac.size()) != 1) {
    // On failure the caller's array is wiped as well, so nothing derived from the key is left in
    // it.
    wipe_bytes(mac.data(), mac.size());
    return 0;
  }
  return length;
}

}  // namespace

SecretString totp_code_json(const TotpCode& code) {
  // Codes are made of decimal digits only (totp_code_at), so nothing needs escaping.
  const std::string remaining = std::to_string(code.remaining);
  SecretString json;
  // The fixed text is 24 characters: 9 for the opening, 14 for the middle part and 1 for the
  // closing brace.
  json.reserve(code.code.size() + remaining.size() + 24);
  json.append("{\"code\":\"").append(code.code).append("\",\"remaining\":").append(remaining);
  json.push_back('}');
  return json;
}

CoreResult<Ok> check_totp_params(std::uint64_t period, std::uint32_t digits) {
  // The upper bound keeps 10^digits within uint32_t when totp_code_at builds its modulus.
  if (digits < 6 || digits > 8) return fail(CoreError::totp("digits must be between 6 and 8"));
  if (period == 0) return fail(CoreError::totp("period must be positive"));
  return Ok{};
}

CoreResult<SecretString> totp_code_at(const TotpConfig& config, std::uint64_t unix_seconds) {
  LARKSPIRE_TRY(check_totp_params(config.period, config.digits));
  const std::uint64_t counter = unix_seconds / config.period;
  std::array<std::uint8_t, 8> message{};
  for (std::size_t i = 0; i < message.size(); ++i) {
    // The counter is stored big-endian, so byte 0 takes the top 8 bits. Counter 1 gives seven zero
    // bytes and then 0x01.
    message[i] = static_cast<std::uint8_t>(counter >> (8 * (7 - i)));
  }
  std::array<std::uint8_t, kMaxMacSize> mac{};
  const std::size_t mac_size = compute_hmac(config.algorithm, config.secret, message, mac);
  if (mac_size == 0) return fail(CoreError::totp("HMAC computation failed"));

  // Dynamic truncation: the low 4 bits of the last MAC byte choose where to read 4 bytes. The
  // highest index read is 15 + 3 = 18, which is inside even a 20-byte SHA-1 MAC. The top bit is
  // masked, so the value fits in 31 bits.
  const std::size_t offset = mac[mac_size - 1] & 0x0F;
  std::uint32_t value = (std::uint32_t{mac[offset]} & 0x7F) << 24 |
                        std::uint32_t{mac[offset + 1]} << 16 | std::uint32_t{mac[offset + 2]} << 8 |
                        std::uint32_t{mac[offset + 3]};
  wipe_bytes(mac.data(), mac.size());

  std::uint32_t modulus = 1;
  for (std::uint32_t i = 0; i < config.digits; ++i) modulus *= 10;
  value %= modulus;

  // The code is left-padded with zeros. A value of 42 with 6 digits fills only the last two
  // places, giving "000042".
  SecretString code(config.digits, '0');
  for (std::size_t i = code.size(); i > 0 && value != 0; --i) {
    code[i - 1] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return code;
}

CoreResult<TotpCode> totp_code_now(const TotpConfig& config) {
  return totp_code_now(config, [] { return std::chrono::system_clock::now(); });
}

CoreResult<TotpCode> totp_code_now(const TotpConfig& config, WallClock clock) {
  const auto since_epoch = clock().time_since_epoch();
  // A time before the epoch would wrap when cast to unsigned, so it is refused.
  if (since_epoch < std::chrono::system_clock::duration::zero()) {
    return fail(CoreError::totp("system clock is before 1970"));
  }
  const auto seconds = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
  auto code = LARKSPIRE_TRY(totp_code_at(config, seconds));
  // This is the number of seconds left in the current step, from 1 up to the period. With a
  // 30-second period at 59 seconds, the counter is 1 and 1 second remains.
  return TotpCode{std::move(code), config.period - seconds % config.period};
}

}  // namespace larkspire::core
