#pragma once
// The connections that a listener on 127.0.0.1 has not yet closed, as the kernel lists them.

#include <cstddef>

namespace larkspire::testing {

// Connections to the port that are waiting to be accepted, open, or closed by the peer only:
// while one is, the listener may still read a request from it. Linux only (/proc/net/tcp).
std::size_t unclosed_connections_to(int port);

}  // namespace larkspire::testing
