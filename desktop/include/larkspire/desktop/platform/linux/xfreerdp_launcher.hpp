#pragma once
// Remote Desktop on Linux through xfreerdp: the session's address and gateway and its user name
// on the command line, the password over standard input, never the command line.

#include <memory>
#include <string>
#include <vector>

#include "larkspire/core/secret.hpp"
#include "larkspire/desktop/platform/remote_desktop.hpp"

namespace larkspire::desktop::platform::linux_os {

// What starting xfreerdp takes: its arguments (the program name first) and what it reads.
struct RemoteDesktopCommand {
  std::vector<std::string> arguments;
  core::SecretBytes standard_input;
};

class XfreerdpLauncher final : public RemoteDesktop {
 public:
  // The program searched on PATH for the Remote Desktop client.
  explicit XfreerdpLauncher(std::string program = "xfreerdp") : program_(std::move(program)) {}

  core::Result<std::unique_ptr<RemoteDesktopClient>, std::string> prepare(
      const RdpConnection& connection, std::string_view password) override;

  // The xfreerdp command for the session.
  RemoteDesktopCommand remote_desktop_command(const RdpConnection& connection,
                                              std::string_view password) const;

 private:
  std::string program_;
};

// A child process, asked without waiting whether it has ended. Letting it go never ends it.
class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  virtual core::Result<bool, OsError> has_ended() = 0;
};

// Starts the program with the arguments, its standard input fed with the bytes (then closed)
// and its other streams on /dev/null; search_path looks the program up on PATH. No descriptor of
// ours but the three reaches the child. The bytes are written while the child runs, until it has
// read them, closed its input or been let go (see InputFeeder), and wiped then.
core::Result<std::unique_ptr<ChildProcess>, OsError> spawn_child(
    const std::string& program, const std::vector<std::string>& arguments,
    core::SecretBytes standard_input, bool search_path);

}  // namespace larkspire::desktop::platform::linux_os
