#pragma once
// The page's content-security policy: the configured directives, and the header sent with the
// page, which adds a script-src made of 'self' and the table's script hashes.

#include <span>
#include <string>
#include <string_view>

namespace larkspire::desktop::app {

// The origin the policy names for the shell's IPC. Commands travel through the web view's script
// message handler, which no policy governs; nothing answers on the IPC origin.
inline constexpr std::string_view kIpcOrigin = "ipc://localhost";

// "default-src 'self'; style-src 'self' 'unsafe-inline'; connect-src ipc: ipc://localhost"
std::string configured_policy();

// The configured policy followed by "; script-src 'self'" and each hash after a space.
std::string page_policy_header(std::span<const std::string_view> script_hashes);

}  // namespace larkspire::desktop::app
