// One synchronisation into an empty store in a process of its own, so that its peak memory is
// its own: the fake server runs in the process that starts this one.
//
//   larkspire-sync-probe ours|bare SERVER_URL STORE_PATH   (the bearer token on standard input)
//
// Prints "rss_before_kib=N peak_rss_kib=N answer_bytes=N" (answer_bytes: bare only, else 0).

#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "support/bare_sync.hpp"
#include "support/bench_account.hpp"

namespace {

// VmHWM of this process's own address space. (ru_maxrss would not do: Linux carries it over
// from the process that started this one, whose address space a spawn briefly shares.)
long peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace larkspire;
  const std::string_view mode = argc == 4 ? argv[1] : "";
  if (mode != "ours" && mode != "bare") {
    std::fprintf(stderr, "usage: larkspire-sync-probe ours|bare SERVER_URL STORE_PATH\n");
    return 2;
  }
  const std::string server = argv[2];
  std::string token;
  std::getline(std::cin, token);

  std::size_t answer_bytes = 0;
  long before = 0;
  if (mode == "ours") {
    auto client = bench::bench_client(argv[3]);
    client::Session session;
    session.server = server;
    session.token = core::SecretString(token);
    client->set_session(std::move(session));
    before = peak_rss_kib();
    if (!client->sync()) return 1;
  } else {
    sqlite3* db = bench::open_bare_store(argv[3]);
    before = peak_rss_kib();
    answer_bytes = bench::bare_sync(server, token, db).answer_bytes;
    sqlite3_close_v2(db);
  }
  std::printf("rss_before_kib=%ld peak_rss_kib=%ld answer_bytes=%zu\n", before, peak_rss_kib(),
              answer_bytes);
  return 0;
}
