// Remote Desktop loans in the Credential Manager call for call, over a recorded one: the
// TERMSRV/{host} entry read, the session credential written, and what was read written back or
// the entry deleted.

#include <gtest/gtest.h>

#include "fakes/fake_credential_manager.hpp"
#include "larkspire/desktop/platform/win32/win32_credential_store.hpp"

namespace larkspire::desktop::platform::win32 {
namespace {

using core::SecretBytes;
using testing::FakeCredentialManager;
using Calls = std::vector<std::string>;

SecretBytes utf16le(std::u16string_view text) {
  std::vector<std::uint8_t> bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return SecretBytes(std::move(bytes));
}

GenericCredential users_own(std::u16string target) {
  GenericCredential own;
  own.target_name = std::move(target);
  own.user_name = u"CORP\\me";
  own.secret = SecretBytes(std::vector<std::uint8_t>{1, 2, 3});
  own.persist = kCredPersistLocalMachine;
  own.comment = u"saved by me";
  own.target_alias = u"work";
  own.attributes.push_back({u"note", 0, SecretBytes(std::vector<std::uint8_t>{9})});
  return own;
}

class CredentialLoanTest : public ::testing::Test {
 protected:
  std::unique_ptr<CredentialLoan> lend(std::string_view host, std::string_view user_name,
                                       std::string_view password) {
    auto loan = store.lend(host, user_name, password);
    EXPECT_TRUE(loan);
    return loan ? std::move(*loan) : nullptr;
  }

  FakeCredentialManager manager;
  Win32CredentialStore store{manager};
};

TEST_F(CredentialLoanTest, TheSessionCredentialStandsInUntilTheEntryIsDeletedAgain) {
  auto loan = lend("srv.example", "CORP\\alice", "p\xC3\xA4ss");
  ASSERT_TRUE(loan);
  GenericCredential lent;
  lent.target_name = u"TERMSRV/srv.example";
  lent.user_name = u"CORP\\alice";
  lent.secret = utf16le(u"p\u00E4ss");  // UTF-16 without a terminator
  lent.persist = kCredPersistSession;
  EXPECT_EQ(manager.get(u"TERMSRV/srv.example"), lent);

  loan->restore();
  EXPECT_EQ(manager.get(u"TERMSRV/srv.example"), std::nullopt);
  EXPECT_EQ(manager.calls(), (Calls{"read TERMSRV/srv.example", "write TERMSRV/srv.example",
                                    "remove TERMSRV/srv.example"}));
}

TEST_F(CredentialLoanTest, TheUsersOwnCredentialComesBackWhole) {
  const GenericCredential own = users_own(u"TERMSRV/srv");
  manager.seed(own);
  auto loan = lend("srv", "alice", "");
  ASSERT_TRUE(loan);
  EXPECT_TRUE(manager.get(u"TERMSRV/srv")->secret.empty());
  // A later session to the host only writes its own credential.
  ASSERT_TRUE(loan->lend_again("bob", "x"));
  EXPECT_EQ(manager.get(u"TERMSRV/srv")->user_name, u"bob");
  loan->restore();
  EXPECT_EQ(manager.get(u"TERMSRV/srv"), own);
  EXPECT_EQ(manager.calls(), (Calls{"read TERMSRV/srv", "write TERMSRV/srv", "write TERMSRV/srv",
                                    "write TERMSRV/srv"}));
}

TEST_F(CredentialLoanTest, FailuresLeaveTheEntryAsItWas) {
  const OsError denied{5, "Access is denied."};
  for (bool reads : {true, false}) {
    SCOPED_TRACE(reads ? "read" : "write");
    FakeCredentialManager board;
    Win32CredentialStore failing{board};
    const GenericCredential own = users_own(u"TERMSRV/srv");
    board.seed(own);
    if (reads) {
      board.fail_reads(denied);
    } else {
      board.fail_writes(denied);
    }
    auto loan = failing.lend("srv", "alice", "pw");
    ASSERT_FALSE(loan);
    EXPECT_EQ(loan.error().code, 5u);
    board.fail_reads(std::nullopt);
    EXPECT_EQ(board.get(u"TERMSRV/srv"), own);
    // An entry that cannot be read is never overwritten: it could not have been put back.
    if (reads) {
      EXPECT_EQ(board.calls(), Calls{"read TERMSRV/srv"});
    }
  }
}

}  // namespace
}  // namespace larkspire::desktop::platform::win32
