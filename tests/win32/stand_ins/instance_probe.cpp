// A second launch for the single-instance tests: exits 0 when the running instance of the
// identifier given as first argument took it over, 3 when it goes on as an instance of its own.
#include <windows.h>

#include <shellapi.h>

#include "larkspire/desktop/platform/win32/wide_text.hpp"
#include "larkspire/desktop/shell/win32/single_instance.hpp"

int main() {
  using namespace larkspire::desktop::shell::win32;
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (count < 2) return 2;
  const std::string identifier = larkspire::desktop::platform::win32::to_utf8(arguments[1]);
  LocalFree(arguments);
  auto instance = SingleInstance::start(
      identifier, current_launch(), [](Launch) {}, std::chrono::seconds(5));
  if (!instance) return 4;
  return (*instance)->role() == SingleInstance::Role::kHandedOver ? 0 : 3;
}
