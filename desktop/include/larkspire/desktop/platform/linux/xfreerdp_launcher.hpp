#pragma once
// Child processes on Linux. The Remote Desktop client of the Windows launch (a program named
// mstsc.exe, with "/v:{address}" or a connection file as its one argument) becomes xfreerdp:
// the user name and password come from the credential that the launch lent for the host, and
// the password reaches xfreerdp over its standard input, never its command line. Any other
// program is started as it is named.

#include <string>
#include <vector>

#include "larkspire/core/secret.hpp"
#include "larkspire/desktop/platform/credential_store.hpp"
#include "larkspire/desktop/platform/file_system.hpp"
#include "larkspire/desktop/platform/process_launcher.hpp"

namespace larkspire::desktop::platform::linux {

// What starting xfreerdp takes: its arguments (the program name first) and what it reads.
struct RemoteDesktopCommand {
  std::vector<std::string> arguments;
  core::SecretBytes standard_input;
};

// The TERMSRV target names a Remote Desktop address may have come from, most likely first: the
// address, without its port, and without the brackets of an IPv6 literal.
std::vector<std::u16string> credential_targets_for_address(const std::string& address);

// The "full address" of a connection file (UTF-16 with byte-order mark), or empty.
std::string connection_file_address(const std::vector<std::uint8_t>& file);

class XfreerdpLauncher final : public ProcessLauncher {
 public:
  // The program searched on PATH for the Remote Desktop client.
  explicit XfreerdpLauncher(CredentialStore& credentials, std::string program = "xfreerdp")
      : credentials_(credentials), program_(std::move(program)) {}

  OsResult<std::unique_ptr<ChildProcess>> start(const std::string& program,
                                                const std::string& argument) override;

  // The xfreerdp command for the Windows client's argument.
  RemoteDesktopCommand remote_desktop_command(const std::string& argument);

 private:
  CredentialStore& credentials_;
  std::string program_;
};

// Starts the program with the arguments, its standard input fed with the bytes (then closed)
// and its other streams on /dev/null; search_path looks the program up on PATH. No descriptor of
// ours but the three reaches the child. The bytes are written while the child runs, until it has
// read them, closed its input or been let go (see InputFeeder), and wiped then.
OsResult<std::unique_ptr<ChildProcess>> spawn_child(const std::string& program,
                                                    const std::vector<std::string>& arguments,
                                                    core::SecretBytes standard_input,
                                                    bool search_path);

}  // namespace larkspire::desktop::platform::linux
