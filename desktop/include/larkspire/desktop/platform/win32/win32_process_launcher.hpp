#pragma once
// Child processes started with CreateProcessW and asked with a zero-time wait whether they ended.

#include <string>
#include <string_view>

#include "larkspire/desktop/platform/win32/process_launcher.hpp"

namespace larkspire::desktop::platform::win32 {

// The command line of a program and its one argument, each quoted when it holds blanks or
// quotes, so that CommandLineToArgvW reads back exactly the two texts.
std::wstring command_line(std::wstring_view program, std::wstring_view argument);

class Win32ProcessLauncher : public ProcessLauncher {
 public:
  core::Result<std::unique_ptr<ChildProcess>, OsError> start(const std::string& program,
                                                             const std::string& argument) override;
};

}  // namespace larkspire::desktop::platform::win32
