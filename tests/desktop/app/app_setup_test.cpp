// The set-up hook: the store opened in the data folder, AppState handed to the commands before
// the integrations are set up, and each failing step's text.

#include <gtest/gtest.h>

#include <fstream>

#include "client/file_mode.hpp"
#include "client/temp_folder.hpp"
#include "larkspire/desktop/app/setup.hpp"
#include "larkspire/desktop/app/window_hooks.hpp"
#include "larkspire/desktop/runtime/app_state.hpp"
#include "larkspire/desktop/testing/headless_shell.hpp"

namespace larkspire::desktop {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

class AppSetupTest : public ::testing::Test {
 protected:
  app::FolderLookup folder(fs::path path) {
    return [path] { return core::Result<fs::path, std::string>(path); };
  }
  core::TextResult<core::Ok> set_up(const app::FolderLookup& lookup,
                                    const app::IntegrationSetup& integrations = nullptr) {
    return app::setup_app(shell_, pool_, services_, lookup, integrations);
  }

  TempFolder temp_{"larkspire-setup"};
  HeadlessShell shell_;
  CommandServices services_;
  TaskPool pool_{1};
};

TEST_F(AppSetupTest, OpensTheStoreInANewFolderThenSetsUpIntegrations) {
  fs::path data = temp_.path() / "a" / "b" / "com.larkspire.desktop";
  bool state_was_registered = false;
  auto result =
      set_up(folder(data), [&](Shell&, CommandServices& services) -> core::TextResult<core::Ok> {
        state_was_registered = services.app != nullptr;
        return core::Ok{};
      });
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(fs::exists(data / "larkspire.db"));
  EXPECT_TRUE(state_was_registered);
  // Started locked.
  auto guard = services_.app->lock_blocking();
  EXPECT_FALSE(guard.client().session().has_value());
}

TEST_F(AppSetupTest, ReusesAnExistingFolderAndDatabase) {
  fs::path data = temp_.path() / "com.larkspire.desktop";
  ASSERT_TRUE(set_up(folder(data)));
  HeadlessShell again;
  CommandServices again_services;
  EXPECT_TRUE(app::setup_app(again, pool_, again_services, folder(data), nullptr));
}

TEST_F(AppSetupTest, TheDataFolderAndDatabaseAreTheUsersAlone) {
  testing::UmaskScope umask(022);
  fs::path parent = temp_.path() / "share";
  fs::path data = parent / "com.larkspire.desktop";
  ASSERT_TRUE(set_up(folder(data)));
  EXPECT_EQ(testing::mode_of(data), 0700u);
  EXPECT_EQ(testing::mode_of(data / "larkspire.db"), 0600u);
  EXPECT_EQ(testing::mode_of(parent), 0755u);  // made with the usual mode

  // Made loose by an earlier version: ours, so tightened; the folder above stays as it is.
  ASSERT_EQ(::chmod(data.c_str(), 0755), 0);
  ASSERT_EQ(::chmod((data / "larkspire.db").c_str(), 0644), 0);
  ASSERT_EQ(::chmod(parent.c_str(), 0775), 0);
  HeadlessShell again;
  CommandServices again_services;
  ASSERT_TRUE(app::setup_app(again, pool_, again_services, folder(data), nullptr));
  EXPECT_EQ(testing::mode_of(data), 0700u);
  EXPECT_EQ(testing::mode_of(data / "larkspire.db"), 0600u);
  EXPECT_EQ(testing::mode_of(parent), 0775u);
}

TEST_F(AppSetupTest, EachFailingStepGivesItsText) {
  fs::path blocker = temp_.path() / "blocker";
  std::ofstream(blocker) << "a file, not a folder";
  fs::path broken = temp_.path() / "broken";
  fs::create_directories(broken);
  std::ofstream(broken / "larkspire.db") << std::string(4096, 'x');

  struct Case {
    const char* name;
    app::FolderLookup lookup;
    std::string error_start;
  };
  std::vector<Case> cases = {
      {"unknown path",
       [] { return core::Result<fs::path, std::string>(core::fail(std::string("unknown path"))); },
       "unknown path"},
      {"folder cannot be made", folder(blocker / "com.larkspire.desktop"),
       "Not a directory (os error 20)"},
      {"not a database", folder(broken), "local storage error: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessShell shell;
    CommandServices services;
    bool integrations_ran = false;
    auto result = app::setup_app(shell, pool_, services, c.lookup,
                                 [&](Shell&, CommandServices&) -> core::TextResult<core::Ok> {
                                   integrations_ran = true;
                                   return core::Ok{};
                                 });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().rfind(c.error_start, 0), 0u) << result.error();
    EXPECT_FALSE(integrations_ran);
    EXPECT_EQ(services.app, nullptr);
  }
}

TEST_F(AppSetupTest, AnIntegrationFailureIsTheResult) {
  auto result = set_up(folder(temp_.path() / "data"),
                       [](Shell&, CommandServices&) -> core::TextResult<core::Ok> {
                         return core::fail(std::string("the tray could not start"));
                       });
  ASSERT_FALSE(result);
  EXPECT_EQ(app::setup_failure_text(result.error()),
            "Failed to setup app: error encountered during setup hook: the tray could not start");
}

TEST(WindowHooks, CloseHidesAndASecondLaunchShowsRestoresFocuses) {
  HeadlessShell shell;
  EXPECT_TRUE(app::hide_on_close(shell.window(), WindowEventKind::kCloseRequested));
  app::on_second_instance(shell);
  EXPECT_EQ(shell.window().operations(),
            (std::vector<std::string>{"hide", "show", "unminimize", "set_focus"}));
}

}  // namespace
}  // namespace larkspire::desktop
