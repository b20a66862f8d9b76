#include "support/email.hpp"

#include "larkspire/core/unicode.hpp"

namespace larkspire::testing {

std::optional<std::string> normalize_email(std::string_view text) {
  if (!core::is_well_formed_utf8(text)) return std::nullopt;
  return core::to_lower_unicode(core::trim_unicode(text));
}

}  // namespace larkspire::testing
