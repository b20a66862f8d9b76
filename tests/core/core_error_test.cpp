/*
 * Checks the three renderings of each CoreError kind: the user text from core_error_text, the
 * debug form from core_error_debug, and an empty core_error_source. JSON errors add a line and
 * column only when a position is given, and their debug form wraps the full text.
 */
#include "larkspire/core/core_error.hpp"

#include <gtest/gtest.h>

namespace larkspire::core {
namespace {

TEST(CoreError, DisplayAndDebugForms) {
  const JsonError positioned{"expected value", JsonPosition{3, 14}};
  const JsonError unpositioned{"missing field `name`", std::nullopt};
  struct Case {
    CoreError error;
    const char* text;
    const char* debug;
  };
  // Decrypt carries no message, so its text and debug form are the kind alone; the other kinds put
  // their message after a kind prefix, or quote it in debug form.
  const Case cases[] = {
      {CoreError::kdf("salt is too short"), "key derivation failed: salt is too short",
       "Kdf(\"salt is too short\")"},
      {CoreError::decrypt(), "decryption failed", "Decrypt"},
      {CoreError::malformed("low-order public key"), "malformed data: low-order public key",
       "Malformed(\"low-order public key\")"},
      {CoreError::totp("digits must be 6 to 8"),
       "invalid TOTP configuration: digits must be 6 to 8", "Totp(\"digits must be 6 to 8\")"},
      {CoreError::autotype("unclosed brace"), "invalid auto-type sequence: unclosed brace",
       "Autotype(\"unclosed brace\")"},
      {CoreError::from_json(positioned), "expected value at line 3 column 14",
       "Json(expected value at line 3 column 14)"},
      {CoreError::from_json(unpositioned), "missing field `name`", "Json(missing field `name`)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(core_error_text(c.error), c.text);
    EXPECT_EQ(core_error_debug(c.error), c.debug);
    EXPECT_EQ(core_error_source(c.error), std::nullopt);
  }
}

}  // namespace
}  // namespace larkspire::core
