#include "larkspire/client/client_error.hpp"

#include <gtest/gtest.h>

namespace larkspire::client {
namespace {

TEST(ClientError, TextsSourcesAndDebugForms) {
  struct Case {
    ClientError error;
    const char* message;
    std::optional<std::string> source;
    const char* debug;
  } cases[] = {
      {ClientError::network("error sending request: Couldn't connect to server"),
       "cannot reach the server: error sending request: Couldn't connect to server",
       "error sending request: Couldn't connect to server",
       "Network(\"error sending request: Couldn't connect to server\")"},
      {ClientError::of(ClientErrorKind::Unauthorized), "wrong email or password", std::nullopt,
       "Unauthorized"},
      {ClientError::of(ClientErrorKind::SessionExpired), "your session has expired; sign in again",
       std::nullopt, "SessionExpired"},
      {ClientError::of(ClientErrorKind::InviteRequired), "registration needs a valid invite",
       std::nullopt, "InviteRequired"},
      {ClientError::of(ClientErrorKind::Forbidden), "you do not have permission to do that",
       std::nullopt, "Forbidden"},
      {ClientError::of(ClientErrorKind::Locked), "the vault is locked", std::nullopt, "Locked"},
      {ClientError::of(ClientErrorKind::Offline), "not available while offline", std::nullopt,
       "Offline"},
      {ClientError::of(ClientErrorKind::Conflict),
       "this was changed elsewhere; the latest version has been loaded, try again", std::nullopt,
       "Conflict"},
      {ClientError::of(ClientErrorKind::NotFound), "not found", std::nullopt, "NotFound"},
      {ClientError::api(500, "disk full"), "server error (500): disk full", std::nullopt,
       "Api { status: 500, message: \"disk full\" }"},
      {ClientError::api(502, ""), "server error (502): ", std::nullopt,
       "Api { status: 502, message: \"\" }"},
      {ClientError::of(ClientErrorKind::BadResponse), "unexpected response from the server",
       std::nullopt, "BadResponse"},
      {ClientError::from_core(core::CoreError::decrypt()), "decryption failed", std::nullopt,
       "Core(Decrypt)"},
      {ClientError::from_core(core::CoreError::malformed("sealed blob too short")),
       "malformed data: sealed blob too short", std::nullopt,
       "Core(Malformed(\"sealed blob too short\"))"},
      {ClientError::bad_import("expected a list of items"),
       "cannot import: expected a list of items", std::nullopt,
       "BadImport(\"expected a list of items\")"},
      {ClientError::from_store({5, "database is locked"}),
       "local storage error: database is locked", "database is locked",
       "Store(StoreError { sqlite_code: 5, message: \"database is locked\" })"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(client_error_kind_name(c.error.kind));
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(c.error.source(), c.source);
    EXPECT_EQ(c.error.debug(), c.debug);
  }
  EXPECT_EQ(ClientError::api(409, "say \"hi\"\n").debug(),
            "Api { status: 409, message: \"say \\\"hi\\\"\\n\" }");
}

TEST(ClientError, KindsInDeclarationOrder) {
  const char* names[] = {"Network",   "Unauthorized", "SessionExpired", "InviteRequired",
                         "Forbidden", "Locked",       "Offline",        "Conflict",
                         "NotFound",  "Api",          "BadResponse",    "Core",
                         "BadImport", "Store"};
  for (int i = 0; i < 14; ++i) {
    EXPECT_STREQ(client_error_kind_name(static_cast<ClientErrorKind>(i)), names[i]);
  }
}

}  // namespace
}  // namespace larkspire::client
