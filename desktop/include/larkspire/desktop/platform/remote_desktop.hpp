#pragma once
// Remote Desktop sessions: the system's client (mstsc.exe on Windows, xfreerdp on Linux) made
// ready for a host with what it signs in with, started, and watched until it ends.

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
  // The host as the item stores it (the credential a client signs in with is the host's).
  std::string host;

  friend bool operator==(const RdpConnection&, const RdpConnection&) = default;
};

// One session's client. Letting it go lets the client run on without being watched; it takes
// back what prepare() lent the client but never removes what prepare() wrote.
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
  // Takes back what prepare() lent the client to sign in with (a stored credential), if
  // anything; later calls do nothing. Failures are ignored.
  virtual void take_back_credential() {}
};

class RemoteDesktop {
 public:
  virtual ~RemoteDesktop() = default;
  // Makes the client of a session ready without starting it; the password is only read here.
  // The error is the sentence that ends the launch.
  virtual core::TextResult<std::unique_ptr<RemoteDesktopClient>> prepare(
      const RdpConnection& connection, std::string_view password) = 0;
  // Takes back what an earlier run lent and could not take back (it was killed); failures are
  // left for a later call. Nothing where nothing is lent.
  virtual void restore_left_behind() {}
};

}  // namespace larkspire::desktop::platform
