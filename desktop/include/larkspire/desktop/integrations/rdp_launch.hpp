#pragma once
// Remote Desktop launch: validates the host and gateway, makes the system's client ready with
// what it signs in with, starts the client, and leaves a watcher that takes back what the client
// was lent and removes what it was given to read once the client ends, or after 60 s.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "larkspire/core/item.hpp"
#include "larkspire/desktop/integrations/shutdown_steps.hpp"
#include "larkspire/desktop/platform/clock.hpp"
#include "larkspire/desktop/platform/remote_desktop.hpp"

namespace larkspire::desktop::integrations {

inline constexpr std::string_view kNotRdpItemText = "This item is not a Remote Desktop host.";
inline constexpr std::chrono::seconds kRdpWatchLimit{60};
inline constexpr std::chrono::milliseconds kRdpPollInterval{500};
inline constexpr std::uint16_t kRdpDefaultPort = 3389;

struct RdpServices {
  platform::RemoteDesktop& remote_desktop;
  platform::Clock& clock;
  platform::ThreadStarter& threads;
  // A running launch leaves its clean-up here too, so that quitting does it at once.
  ShutdownSteps& shutdown;
};

// None, or "\"{}\" is not a valid host name or address." with the text.
std::optional<std::string> validate_rdp_host(std::string_view text);

// The host, bracketed when it holds ":" and does not begin with "[", and ":{port}" unless the
// port is 3389.
std::string rdp_address(std::string_view host, std::uint16_t port);

// "{domain}\{username}" when the domain is present and not empty, else the username.
std::string rdp_user_name(const core::RdpData& data);

// Runs the launch on the caller's thread. None once the client has started, else the sentence.
std::optional<std::string> launch_rdp(const RdpServices& services, core::RdpData data);

}  // namespace larkspire::desktop::integrations
