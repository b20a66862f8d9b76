#pragma once
// Remote Desktop launch: validates the host and gateway, lends the item's credential to the
// credential store, starts mstsc.exe with the address or a connection file, and leaves a watcher
// that puts the credential back and deletes the file once mstsc.exe ends, or after 60 s.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "larkspire/core/item.hpp"
#include "larkspire/desktop/integrations/rdp_credential.hpp"
#include "larkspire/desktop/integrations/shutdown_hooks.hpp"
#include "larkspire/desktop/platform/clock.hpp"
#include "larkspire/desktop/platform/file_system.hpp"
#include "larkspire/desktop/platform/process_launcher.hpp"

namespace larkspire::desktop::integrations {

inline constexpr std::string_view kNotRdpItemText = "This item is not a Remote Desktop host.";
inline constexpr std::chrono::seconds kRdpWatchLimit{60};
inline constexpr std::chrono::milliseconds kRdpPollInterval{500};
inline constexpr std::uint16_t kRdpDefaultPort = 3389;

struct RdpServices {
  platform::CredentialStore& credentials;
  platform::ProcessLauncher& processes;
  platform::FileSystem& files;
  platform::Clock& clock;
  platform::ThreadStarter& threads;
  // A running launch leaves its clean-up here too, so that quitting does it at once.
  ShutdownHooks& shutdown;
  // Shared by every launch (one per credential store).
  CredentialLoans& loans;
};

// None, or "\"{}\" is not a valid host name or address." with the text.
std::optional<std::string> validate_rdp_host(std::string_view text);

// The host, bracketed when it holds ":" and does not begin with "[", and ":{port}" unless the
// port is 3389.
std::string rdp_address(std::string_view host, std::uint16_t port);

// "{domain}\{username}" when the domain is present and not empty, else the username.
std::string rdp_user_name(const core::RdpData& data);

// The user name without U+0000..U+001F and U+007F..U+009F, for the connection file.
std::string connection_file_user_name(std::string_view user_name);

// The connection file's eight lines, UTF-16 little-endian with a byte-order mark, CR LF after
// each.
std::string connection_file_text(std::string_view address, std::string_view file_user_name,
                                 std::string_view gateway);
std::vector<std::uint8_t> connection_file_bytes(std::string_view text);

// "larkspire-{uuid}.rdp", the UUID version 4 made of the 16 random bytes.
std::string connection_file_name(std::span<const std::uint8_t, 16> random);

// SystemRoot (or "C:\Windows") joined with System32 and mstsc.exe.
std::string mstsc_path(platform::FileSystem& files);

// Runs the launch on the caller's thread. None once mstsc.exe has started, else the sentence.
std::optional<std::string> launch_rdp(const RdpServices& services, core::RdpData data);

}  // namespace larkspire::desktop::integrations
