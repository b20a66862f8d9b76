// The program's own folders under the user's data and cache folders: nobody else may read them.

#include <gtest/gtest.h>

#include <filesystem>

#include "client/file_mode.hpp"
#include "gtk/desktop_session.hpp"

namespace larkspire::testing {
namespace {

namespace fs = std::filesystem;

TEST(DataFolders, TheStoreAndTheWebViewFoldersAreTheUsersAlone) {
  UmaskScope umask(022);
  DesktopSession session;
  ASSERT_FALSE(session.display().empty()) << "Xvfb or its window manager did not start";
  Probe probe(session);
  ASSERT_TRUE(probe.ready()) << probe.stderr_text();

  const fs::path data = session.data_folder();
  const fs::path cache = session.root() / "cache" / "com.larkspire.desktop";
  const struct {
    fs::path path;
    mode_t mode;
  } cases[] = {
      {data, 0700},  {data / "larkspire.db", 0600}, {data / "webview", 0700},
      {cache, 0700}, {cache / "webview", 0700},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    EXPECT_EQ(mode_of(c.path), c.mode);
  }
}

}  // namespace
}  // namespace larkspire::testing
