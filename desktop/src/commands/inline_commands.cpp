// platform and parse_totp: answered on the event-loop thread from their arguments alone.

#include "command_groups.hpp"
#include "larkspire/core/item_json.hpp"
#include "larkspire/core/totp.hpp"
#include "larkspire/core/unicode.hpp"

namespace larkspire::desktop {
namespace {

#if defined(_WIN32)
constexpr std::string_view kPlatform = "windows";
#else
constexpr std::string_view kPlatform = "linux";
#endif

constexpr std::string_view kOtpauthPrefix = "otpauth://";

CommandReply platform(CommandInputs&) {
  return json_text(kPlatform);
}

CommandReply parse_totp(CommandInputs& in) {
  const core::SecretString input = LARKSPIRE_TRY(in.args.text("input"));
  const std::string_view trimmed = core::trim_unicode(input);
  // Only the lower-case prefix makes a link; anything else is a typed Base32 secret.
  const core::TotpConfig config =
      LARKSPIRE_TRY(trimmed.starts_with(kOtpauthPrefix) ? core::parse_otpauth_uri(trimmed)
                                                        : core::totp_from_secret(trimmed));
  return core::serialize_totp_config(config);
}

}  // namespace

void add_inline_commands(CommandSet& set) {
  set.add_inline("platform", platform);
  set.add_inline("parse_totp", parse_totp);
}

}  // namespace larkspire::desktop
