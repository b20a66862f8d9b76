#include "support/open_connections.hpp"

#include <fstream>
#include <sstream>
#include <string>

namespace larkspire::testing {
namespace {

// The states of /proc/net/tcp in which the listener's side has not closed the connection.
bool open_state(unsigned state) {
  constexpr unsigned kEstablished = 0x01, kSynReceived = 0x03, kCloseWait = 0x08;
  return state == kEstablished || state == kSynReceived || state == kCloseWait;
}

}  // namespace

std::size_t open_connections_to(int port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  std::size_t count = 0;
  while (std::getline(table, line)) {
    // "  0: 0100007F:1F90 0100007F:D2A4 01 ...": slot, local and remote address, state.
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    if (!(fields >> slot >> local >> remote >> state)) continue;
    std::size_t colon = local.find(':');
    if (colon == std::string::npos) continue;
    if (std::stoi(local.substr(colon + 1), nullptr, 16) != port) continue;
    if (open_state(static_cast<unsigned>(std::stoul(state, nullptr, 16)))) ++count;
  }
  return count;
}

}  // namespace larkspire::testing
