// larkspire-devserver: the fake account server as a program, for browser tests and for trying
// the client locally. Listens on 127.0.0.1 only, prints its address once it accepts
// connections, and runs until it receives SIGINT or SIGTERM.

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/fake_server.hpp"
#include "support/wire_formats.hpp"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: larkspire-devserver [--port N]   (N from 0 to 65535, default 8080)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace larkspire::testing;
  ServerSettings settings;
  settings.port = 8080;
  settings.keep_request_log = false;  // it runs for long; nothing reads the log
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") != 0 || i + 1 == argc) return usage();
    std::optional<std::int64_t> port = parse_decimal_i64(argv[++i]);
    if (!port || *port < 0 || *port > 65535) return usage();
    settings.port = static_cast<int>(*port);
  }

  // Blocked before any thread starts, so that only sigwait below receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  FakeServer server(settings);
  auto started = server.start();
  if (!started) {
    std::fprintf(stderr, "larkspire-devserver: %s\n", started.error().c_str());
    return 1;
  }
  std::printf("listening on %s\n", server.url().c_str());
  std::fflush(stdout);

  int received = 0;
  sigwait(&stop_signals, &received);
  server.stop();
  return 0;
}
