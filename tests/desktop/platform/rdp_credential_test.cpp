// Remote Desktop loans call for call over the in-memory store: the TERMSRV/{host} entry read,
// its note written (the user's own credential whole, or a marker), the session credential
// written; at the end what was read written back or the entry deleted, and the note removed.
// A loan that its process could not give back is given back by the next one's repair.

#include "larkspire/desktop/platform/rdp_credential.hpp"

#include <gtest/gtest.h>

#include "desktop/support/rdp_credentials.hpp"
#include "larkspire/desktop/testing/fake/fake_credential_store.hpp"

namespace larkspire::desktop::platform {
namespace {

using fake::FakeCredentialStore;
using larkspire::testing::lent;
using larkspire::testing::users_own;
using Calls = std::vector<std::string>;

std::u16string backup_of(std::u16string_view target) {
  return std::u16string(kRdpBackupPrefix) + std::u16string(target);
}
std::u16string marker_of(std::u16string_view target) {
  return std::u16string(kRdpLentPrefix) + std::u16string(target);
}

// Drops what the logon session's end takes along: session credentials.
void end_logon_session(FakeCredentialStore& store) {
  for (const GenericCredential& credential : store.all()) {
    if (credential.persist == kCredPersistSession) {
      (void)store.remove(credential.target_name);
    }
  }
}

class CredentialLoanTest : public ::testing::Test {
 protected:
  SavedCredential install(CredentialLoans& loans, std::string_view host, std::string_view user_name,
                          std::string_view password) {
    auto saved = loans.install_rdp_credential(host, user_name, password);
    EXPECT_TRUE(saved) << (saved ? "" : os_error_text(saved.error()));
    return saved ? std::move(*saved) : SavedCredential();
  }

  FakeCredentialStore store;
  CredentialLoans loans{store};
};

TEST_F(CredentialLoanTest, WithoutAnEarlierCredentialAMarkerStandsBesideTheLentOne) {
  SavedCredential saved = install(loans, "srv.example", "CORP\\alice", "p\xC3\xA4ss");
  EXPECT_EQ(store.get(u"TERMSRV/srv.example"),
            lent(u"TERMSRV/srv.example", u"CORP\\alice", u"p\u00E4ss"));
  const auto marker = store.get(marker_of(u"TERMSRV/srv.example"));
  ASSERT_TRUE(marker);
  EXPECT_EQ(marker->persist, kCredPersistSession);
  EXPECT_TRUE(marker->secret.empty());
  EXPECT_EQ(store.all().size(), 2u);

  saved.restore_rdp_credential();
  EXPECT_TRUE(store.all().empty());
  EXPECT_EQ(loans.active(), 0u);
}

TEST_F(CredentialLoanTest, TheUsersOwnCredentialIsKeptWholeAndComesBack) {
  const GenericCredential own = users_own();
  store.seed(own);
  SavedCredential first = install(loans, "srv", "alice", "");
  EXPECT_TRUE(store.get(u"TERMSRV/srv")->secret.empty());
  GenericCredential backup = own;
  backup.target_name = backup_of(u"TERMSRV/srv");
  EXPECT_EQ(store.get(backup.target_name), backup);  // with the original's persistence

  // A later session to the host only writes its own credential.
  const std::size_t before = store.calls().size();
  SavedCredential second = install(loans, "SRV", "bob", "x");
  EXPECT_EQ(store.calls(), [&] {
    Calls calls = store.calls();
    calls.resize(before);
    calls.push_back("write TERMSRV/srv");
    return calls;
  }());
  first.restore_rdp_credential();
  EXPECT_EQ(store.get(u"TERMSRV/srv")->user_name, u"bob");  // the second still runs
  second.restore_rdp_credential();
  EXPECT_EQ(store.all(), std::vector<GenericCredential>{own});
}

TEST_F(CredentialLoanTest, FailuresLeaveTheEntryAsItWasAndNoNote) {
  const OsError denied{5, "Access is denied."};
  enum class Fault { kReadEntry, kReadNote, kWriteNote, kWriteLent };
  for (Fault fault : {Fault::kReadEntry, Fault::kReadNote, Fault::kWriteNote, Fault::kWriteLent}) {
    for (bool earlier : {true, false}) {
      SCOPED_TRACE(static_cast<int>(fault) * 2 + earlier);
      FakeCredentialStore board;
      CredentialLoans failing{board};
      const GenericCredential own = users_own();
      if (earlier) board.seed(own);
      switch (fault) {
        case Fault::kReadEntry:
          board.fail_reads(denied, u"TERMSRV/");
          break;
        case Fault::kReadNote:
          board.fail_reads(denied, u"com.larkspire.desktop/");
          break;
        case Fault::kWriteNote:
          board.fail_writes(denied, u"com.larkspire.desktop/");
          break;
        case Fault::kWriteLent:
          board.fail_writes(denied, u"TERMSRV/");
          break;
      }
      auto saved = failing.install_rdp_credential("srv", "alice", "pw");
      ASSERT_FALSE(saved);
      EXPECT_EQ(saved.error().code, 5u);
      EXPECT_EQ(board.all(), earlier ? std::vector{own} : std::vector<GenericCredential>{});
      // An entry that cannot be read, or whose note cannot be kept, is never overwritten.
      const Calls calls = board.calls();
      const bool wrote_entry =
          std::find(calls.begin(), calls.end(), "write TERMSRV/srv") != calls.end();
      EXPECT_EQ(wrote_entry, fault == Fault::kWriteLent);
      EXPECT_EQ(failing.active(), 0u);
    }
  }
}

// The process that lent the entry is killed: nothing it would still do reaches the store. The
// next process's repair gives the loan back.
TEST_F(CredentialLoanTest, TheNextProcessGivesBackALoanLeftBehind) {
  const struct {
    const char* name;
    bool earlier;
    bool session_ended;  // a power loss, or the user logged off, before the next start
  } cases[] = {
      {"killed, the user's own", true, false},
      {"killed, none before", false, false},
      {"power lost, the user's own", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCredentialStore board;
    const GenericCredential own = users_own();
    if (c.earlier) board.seed(own);
    {
      CredentialLoans killed{board};
      SavedCredential saved = install(killed, "srv", "alice", "vault's");
      board.cut_off(true);
    }
    board.cut_off(false);
    ASSERT_EQ(board.get(u"TERMSRV/srv"), lent(u"TERMSRV/srv", u"alice", u"vault's"));
    if (c.session_ended) end_logon_session(board);

    CredentialLoans next{board};
    next.repair();
    EXPECT_EQ(board.all(), c.earlier ? std::vector{own} : std::vector<GenericCredential>{});
    // Once repaired, a later repair finds nothing to do.
    const std::size_t calls = board.calls().size();
    next.repair();
    EXPECT_EQ(board.calls().size(), calls + 2);  // the two listings
  }
}

TEST_F(CredentialLoanTest, RepairLeavesAloneWhatIsNotALoanLeftBehind) {
  const GenericCredential own = users_own();

  // The user saved a credential of their own since: it stays, the stale note goes.
  {
    FakeCredentialStore board;
    GenericCredential backup = own;
    backup.target_name = backup_of(u"TERMSRV/srv");
    board.seed(backup);
    GenericCredential newer = own;
    newer.user_name = u"newer";
    board.seed(newer);
    CredentialLoans next{board};
    next.repair();
    EXPECT_EQ(board.all(), std::vector{newer});
  }
  // A loan of this process still runs: repair does not touch it.
  {
    FakeCredentialStore board;
    board.seed(own);
    CredentialLoans running{board};
    SavedCredential saved = install(running, "srv", "alice", "pw");
    running.repair();
    EXPECT_EQ(board.get(u"TERMSRV/srv")->user_name, u"alice");
    saved.restore_rdp_credential();
    EXPECT_EQ(board.all(), std::vector{own});
  }
  // Putting back fails: the note stays for the next repair.
  {
    FakeCredentialStore board;
    board.seed(lent(u"TERMSRV/srv", u"alice", u"pw"));
    GenericCredential marker;
    marker.target_name = marker_of(u"TERMSRV/srv");
    board.seed(marker);
    board.fail_removes(OsError{5, "Access is denied."}, u"TERMSRV/");
    CredentialLoans next{board};
    next.repair();
    EXPECT_TRUE(board.get(marker.target_name));
    board.fail_removes(std::nullopt);
    next.repair();
    EXPECT_TRUE(board.all().empty());
  }
}

// A note left behind that no repair has given back yet: a new loan of the host takes what it
// says the entry held, not the entry, which is still the earlier loan's.
TEST_F(CredentialLoanTest, ANewLoanOverALoanLeftBehindPutsBackTheUsersOwn) {
  for (bool earlier : {true, false}) {
    SCOPED_TRACE(earlier ? "the user's own" : "none before");
    FakeCredentialStore board;
    const GenericCredential own = users_own();
    if (earlier) board.seed(own);
    {
      CredentialLoans killed{board};
      SavedCredential saved = install(killed, "srv", "alice", "first");
      board.cut_off(true);
    }
    board.cut_off(false);

    CredentialLoans next{board};
    SavedCredential saved = install(next, "srv", "bob", "second");
    EXPECT_EQ(board.get(u"TERMSRV/srv"), lent(u"TERMSRV/srv", u"bob", u"second"));
    saved.restore_rdp_credential();
    EXPECT_EQ(board.all(), earlier ? std::vector{own} : std::vector<GenericCredential>{});
  }
}

}  // namespace
}  // namespace larkspire::desktop::platform
