#pragma once
// The connections to a listener on 127.0.0.1 that it has not closed yet, as the kernel lists them.

#include <cstddef>

namespace larkspire::testing {

// Connections to the port that are waiting to be accepted, open, or closed by the peer only:
// while one is, the listener may still read a request from it. Linux only (/proc/net/tcp).
std::size_t open_connections_to(int port);

}  // namespace larkspire::testing
