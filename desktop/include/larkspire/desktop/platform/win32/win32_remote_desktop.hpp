#pragma once
// Remote Desktop through mstsc.exe: the program under SystemRoot, started with "/v:{address}" as
// its one argument or, for a session through a gateway, with the path of a connection file
// written to the temporary folder (deleted again by remove_files()).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "larkspire/desktop/platform/remote_desktop.hpp"
#include "larkspire/desktop/platform/win32/file_system.hpp"
#include "larkspire/desktop/platform/win32/process_launcher.hpp"

namespace larkspire::desktop::platform::win32 {

class Win32RemoteDesktop final : public RemoteDesktop {
 public:
  Win32RemoteDesktop(FileSystem& files, ProcessLauncher& processes)
      : files_(files), processes_(processes) {}

  // mstsc.exe reads the password from the credential lent to it (LendingRemoteDesktop): it is
  // not used here.
  core::Result<std::unique_ptr<RemoteDesktopClient>, std::string> prepare(
      const RdpConnection& connection, std::string_view password) override;

 private:
  FileSystem& files_;
  ProcessLauncher& processes_;
};

// SystemRoot (or "C:\Windows") joined with System32 and mstsc.exe.
std::string mstsc_path(FileSystem& files);

// The user name without U+0000..U+001F and U+007F..U+009F, for the connection file.
std::string connection_file_user_name(std::string_view user_name);

// The connection file's eight lines, UTF-16 little-endian with a byte-order mark, CR LF after
// each.
std::string connection_file_text(std::string_view address, std::string_view file_user_name,
                                 std::string_view gateway);
std::vector<std::uint8_t> connection_file_bytes(std::string_view text);

// "larkspire-{uuid}.rdp", the UUID version 4 made of the 16 random bytes (prepare() draws them
// from core::random_bytes).
std::string connection_file_name(std::span<const std::uint8_t, 16> random);

}  // namespace larkspire::desktop::platform::win32
