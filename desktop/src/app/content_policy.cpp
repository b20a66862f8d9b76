#include "larkspire/desktop/app/content_policy.hpp"

namespace larkspire::desktop::app {

std::string configured_policy() {
  std::string policy = "default-src 'self'; style-src 'self' 'unsafe-inline'; connect-src ipc: ";
  policy.append(kIpcOrigin);
  return policy;
}

std::string page_policy_header(std::span<const std::string_view> script_hashes) {
  std::string policy = configured_policy();
  policy.append("; script-src 'self'");
  for (std::string_view hash : script_hashes) {
    policy.push_back(' ');
    policy.append(hash);
  }
  return policy;
}

}  // namespace larkspire::desktop::app
