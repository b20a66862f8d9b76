#pragma once
// Remote Desktop sessions: the system's client (mstsc.exe on Windows, xfreerdp on Linux) made
// ready for a host, started, and watched until it ends.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "larkspire/core/result.hpp"
#include "larkspire/desktop/platform/os_error.hpp"

namespace larkspire::desktop::platform {

// What a session connects to, and as whom.
struct RdpConnection {
  // The host, an IPv6 literal in brackets, with ":{port}" unless the port is 3389.
  std::string address;
  // The Remote Desktop gateway the session goes through, when there is one.
  std::optional<std::string> gateway;
  // "{domain}\{username}", or the user name alone.
  std::string user_name;

  friend bool operator==(const RdpConnection&, const RdpConnection&) = default;
};

// One session's client. Letting it go lets the client run on without being watched; it never
// removes what prepare() wrote.
class RemoteDesktopClient {
 public:
  virtual ~RemoteDesktopClient() = default;
  // Starts the client, once.
  virtual core::Result<core::Ok, OsError> start() = 0;
  // True once the started client has ended; never waits.
  virtual core::Result<bool, OsError> has_ended() = 0;
  // Removes what prepare() wrote for the client to read, if anything (a connection file);
  // failures are ignored.
  virtual void remove_files() = 0;
};

class RemoteDesktop {
 public:
  virtual ~RemoteDesktop() = default;
  // Makes the client of a session ready without starting it; the password is only read here.
  // The error is the sentence that ends the launch.
  virtual core::Result<std::unique_ptr<RemoteDesktopClient>, std::string> prepare(
      const RdpConnection& connection, std::string_view password) = 0;
};

}  // namespace larkspire::desktop::platform
