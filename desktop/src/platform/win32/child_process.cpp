#include "larkspire/desktop/platform/win32/child_process.hpp"

#include <windows.h>

#include "larkspire/desktop/platform/win32/system_error.hpp"
#include "larkspire/desktop/platform/win32/wide_text.hpp"

namespace larkspire::desktop::platform::win32 {
namespace {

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
    // Backslashes are literal unless a quote follows them: then each is doubled.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
}

}  // namespace

ChildProcess::~ChildProcess() {
  CloseHandle(process_);
  CloseHandle(thread_);
}

ProcessState ChildProcess::poll() const {
  switch (WaitForSingleObject(process_, 0)) {
    case WAIT_OBJECT_0:
      return ProcessState::kEnded;
    case WAIT_TIMEOUT:
      return ProcessState::kRunning;
    default:
      return ProcessState::kUnknown;
  }
}

std::wstring command_line(std::wstring_view program, std::wstring_view argument) {
  std::wstring line;
  append_quoted(line, program);
  line.push_back(L' ');
  append_quoted(line, argument);
  return line;
}

core::Result<std::unique_ptr<ChildProcess>, OsError> start_process(std::string_view program,
                                                                   std::string_view argument) {
  const std::wstring wide_program = to_wide(program);
  std::wstring line = command_line(wide_program, to_wide(argument));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(wide_program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &info)) {
    return core::fail(last_os_error());
  }
  return std::make_unique<ChildProcess>(info.hProcess, info.hThread);
}

}  // namespace larkspire::desktop::platform::win32
