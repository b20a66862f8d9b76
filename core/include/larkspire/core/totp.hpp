#pragma once
// Time-based one-time codes (RFC 6238 over the HOTP truncation of RFC 4226) and the two ways a
// user enters their secret: a bare Base32 text or an otpauth://totp URI.

#include <chrono>
#include <cstdint>
#include <string_view>

#include "larkspire/core/core_error.hpp"
#include "larkspire/core/item.hpp"
#include "larkspire/core/secret.hpp"

namespace larkspire::core {

struct TotpCode {
  SecretString code;            // exactly `digits` decimal digits, leading zeros kept
  std::uint64_t remaining = 0;  // whole seconds until the time step ends, 1 to period
  bool operator==(const TotpCode&) const = default;
};

// {"code":"...","remaining":N}: compact, members in this order.
SecretString totp_code_json(const TotpCode& code);

// The typed secret without white space, "-" and "=", ASCII letters upper-cased.
SecretString normalize_secret(std::string_view typed);

// A configuration with the decoded secret and the defaults SHA1, 6 digits, 30 seconds.
CoreResult<TotpConfig> totp_from_secret(std::string_view typed);

// Reads secret, digits, period and algorithm from the query of an otpauth://totp URI.
CoreResult<TotpConfig> parse_otpauth_uri(std::string_view uri);

// Digits 6 to 8 and a period of at least one second.
CoreResult<Ok> check_totp_params(std::uint64_t period, std::uint32_t digits);

// The code for a time in seconds since 1970-01-01T00:00:00Z.
CoreResult<SecretString> totp_code_at(const TotpConfig& config, std::uint64_t unix_seconds);

// The wall clock that totp_code_now reads; tests pass their own.
using WallClock = std::chrono::system_clock::time_point (*)();

// The code for the current time and the seconds it stays valid, from one reading of the clock.
CoreResult<TotpCode> totp_code_now(const TotpConfig& config);
CoreResult<TotpCode> totp_code_now(const TotpConfig& config, WallClock clock);

}  // namespace larkspire::core
