#include <cstdint>
#include <optional>

#include "decimal.hpp"
#include "larkspire/core/totp.hpp"
#include "larkspire/core/unicode.hpp"
#include "larkspire/core/url.hpp"

namespace larkspire::core {

namespace {

std::optional<TotpAlgorithm> algorithm_named(std::string_view upper) {
  if (upper == "SHA1") return TotpAlgorithm::SHA1;
  if (upper == "SHA256") return TotpAlgorithm::SHA256;
  if (upper == "SHA512") return TotpAlgorithm::SHA512;
  return std::nullopt;
}

}  // namespace

CoreResult<TotpConfig> parse_otpauth_uri(std::string_view uri) {
  auto url = parse_url(uri);
  if (!url) return fail(CoreError::totp(url_error_text(url.error())));
  if (url->scheme != "otpauth" || url->host != "totp") {
    return fail(CoreError::totp("not an otpauth://totp URI"));
  }

  TotpConfig config;  // SHA1, 6 digits, 30 seconds
  bool has_secret = false;
  const std::string_view query = url->query ? std::string_view(*url->query) : std::string_view();
  for (const FormPair& pair : parse_form_urlencoded(query)) {
    if (pair.name == "secret") {
      auto parsed = LARKSPIRE_TRY(totp_from_secret(pair.value));
      config.secret = std::move(parsed.secret);
      has_secret = true;
    } else if (pair.name == "digits") {
      const auto digits = parse_unsigned_decimal<std::uint32_t>(pair.value);
      if (!digits) return fail(CoreError::totp("bad digits"));
      config.digits = *digits;
    } else if (pair.name == "period") {
      const auto period = parse_unsigned_decimal<std::uint64_t>(pair.value);
      if (!period) return fail(CoreError::totp("bad period"));
      config.period = *period;
    } else if (pair.name == "algorithm") {
      const std::string upper = to_upper_ascii(pair.value);
      const auto algorithm = algorithm_named(upper);
      if (!algorithm) return fail(CoreError::totp("unsupported algorithm " + upper));
      config.algorithm = *algorithm;
    }
  }
  if (!has_secret) return fail(CoreError::totp("URI has no secret"));
  LARKSPIRE_TRY(check_totp_params(config.period, config.digits));
  return config;
}

}  // namespace larkspire::core
