// Start-up failures of the shipped program: their texts on standard error and status 101.

#include <gtest/gtest.h>

#include <fstream>

#include "gtk/desktop_session.hpp"

namespace larkspire::testing {
namespace {

constexpr int kExitTimeoutMs = 90000;
constexpr std::string_view kSetupFailure =
    "Failed to setup app: error encountered during setup hook: ";

TEST(StartFailure, BrokenDatabaseEndsTheStart) {
  DesktopSession session;
  ASSERT_FALSE(session.display().empty());
  std::filesystem::create_directories(session.data_folder());
  std::ofstream(session.data_folder() / "larkspire.db") << "this is not an SQLite database, "
                                                           "only some text that is long enough";
  ProgramRun run = run_program(session, {}, kExitTimeoutMs);
  ASSERT_TRUE(run.status.has_value());
  EXPECT_EQ(*run.status, 101);
  EXPECT_EQ(run.stderr_text.rfind(std::string(kSetupFailure) + "local storage error: ", 0), 0u)
      << run.stderr_text;
  EXPECT_NE(run.stderr_text.find("not a database"), std::string::npos) << run.stderr_text;
}

TEST(StartFailure, UncreatableDataFolderEndsTheStart) {
  DesktopSession session;
  ASSERT_FALSE(session.display().empty());
  // The data home is a file: no folder can be made below it.
  std::filesystem::path blocker = session.root() / "blocker";
  std::ofstream(blocker) << "x";
  ProgramRun run = run_program(session, {}, kExitTimeoutMs, {"XDG_DATA_HOME=" + blocker.string()});
  ASSERT_TRUE(run.status.has_value());
  EXPECT_EQ(*run.status, 101);
  EXPECT_EQ(run.stderr_text, std::string(kSetupFailure) + "Not a directory (os error 20)\n");
}

TEST(StartFailure, NoDisplayEndsTheStart) {
  DesktopSession session(DesktopSession::Options{false, false});
  ProgramRun run = run_program(session, {}, kExitTimeoutMs);
  ASSERT_TRUE(run.status.has_value());
  EXPECT_EQ(*run.status, 101);
  EXPECT_EQ(run.stderr_text.rfind("error while running Larkspire: cannot open display", 0), 0u)
      << run.stderr_text;
  // Nothing of the set-up ran.
  EXPECT_FALSE(std::filesystem::exists(session.data_folder() / "larkspire.db"));
}

}  // namespace
}  // namespace larkspire::testing
