#include "larkspire/desktop/platform/win32/win32_process_launcher.hpp"

#include <windows.h>

#include "larkspire/desktop/platform/win32/system_error.hpp"
#include "larkspire/desktop/platform/win32/wide_text.hpp"

namespace larkspire::desktop::platform::win32 {
namespace {

class Win32ChildProcess : public ChildProcess {
 public:
  explicit Win32ChildProcess(const PROCESS_INFORMATION& info)
      : process_(info.hProcess), thread_(info.hThread) {}
  Win32ChildProcess(const Win32ChildProcess&) = delete;
  Win32ChildProcess& operator=(const Win32ChildProcess&) = delete;
  ~Win32ChildProcess() override {
    CloseHandle(process_);
    CloseHandle(thread_);
  }

  core::Result<bool, OsError> has_ended() override {
    switch (WaitForSingleObject(process_, 0)) {
      case WAIT_OBJECT_0:
        return true;
      case WAIT_TIMEOUT:
        return false;
      default:
        return core::fail(last_os_error());
    }
  }

 private:
  HANDLE process_;
  HANDLE thread_;
};

void append_quoted(std::wstring& out, std::wstring_view text) {
  if (!text.empty() && text.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    out.append(text);
    return;
  }
  out.push_back(L'"');
  std::size_t backslashes = 0;
  for (wchar_t c : text) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them; then each is doubled.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
}

}  // namespace

std::wstring command_line(std::wstring_view program, std::wstring_view argument) {
  std::wstring line;
  append_quoted(line, program);
  line.push_back(L' ');
  append_quoted(line, argument);
  return line;
}

core::Result<std::unique_ptr<ChildProcess>, OsError> Win32ProcessLauncher::start(
    const std::string& program, const std::string& argument) {
  const std::wstring wide_program = to_wide(program);
  std::wstring line = command_line(wide_program, to_wide(argument));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(wide_program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &info)) {
    return core::fail(last_os_error());
  }
  return std::unique_ptr<ChildProcess>(std::make_unique<Win32ChildProcess>(info));
}

}  // namespace larkspire::desktop::platform::win32
