// The set-up hook on Windows: the data folder made with the system's calls and the store opened
// in it, also below a folder whose name is not ASCII.

#include "larkspire/desktop/app/setup.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include "larkspire/desktop/platform/win32/wide_text.hpp"
#include "larkspire/desktop/runtime/app_state.hpp"
#include "larkspire/desktop/shell/win32/data_folder.hpp"
#include "larkspire/desktop/testing/headless_shell.hpp"
#include "support/test_support.hpp"

namespace larkspire::desktop::app {
namespace {

using platform::win32::testing::file_exists;
using platform::win32::testing::folder_text;
using larkspire::testing::TempFolder;

core::TextResult<core::Ok> make_folder(const std::filesystem::path& folder) {
  auto made = shell::win32::create_folder_tree(folder.string());
  if (!made) return core::fail(platform::os_error_text(made.error()));
  return core::Ok{};
}

TEST(WindowsSetup, TheStoreOpensBelowAFolderNamedInAnyScript) {
  TempFolder scratch{"larkspire-test"};
  const std::wstring folder =
      folder_text(scratch) + L"J\u00FCrgen \u65E5\u672C\\com.larkspire.desktop";
  HeadlessShell shell;
  TaskPool pool(1);
  CommandServices services;
  auto set_up = setup_app(
      shell, pool, services,
      [&] {
        return core::Result<std::filesystem::path, std::string>(std::filesystem::path(folder));
      },
      nullptr, make_folder);
  ASSERT_TRUE(set_up) << set_up.error();
  EXPECT_TRUE(file_exists(folder + L"\\larkspire.db"));
  EXPECT_NE(services.app, nullptr);
}

}  // namespace
}  // namespace larkspire::desktop::app
