// larkspire-fault-child: signs in with a fresh or existing store and, asked to, rotates a vault's
// key, so that a test can kill it in the middle. Reads the master password from standard input
// and prints "working" on standard output just before the part that is to be interrupted.
//
//   larkspire-fault-child sync|rotate SERVER DATABASE EMAIL [VAULT]

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "larkspire/client/client.hpp"

using namespace larkspire;

namespace {

int fail(const char* step, const client::ClientError& error) {
  std::fprintf(stderr, "larkspire-fault-child: %s: %s\n", step, error.message().c_str());
  return 1;
}

void say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || (std::strcmp(argv[1], "sync") != 0 && std::strcmp(argv[1], "rotate") != 0)) {
    std::fprintf(stderr,
                 "usage: larkspire-fault-child sync|rotate SERVER DATABASE EMAIL [VAULT]\n");
    return 2;
  }
  const bool rotate = std::strcmp(argv[1], "rotate") == 0;
  std::optional<core::Uuid> vault;
  if (rotate) {
    auto parsed = argc > 5 ? core::parse_uuid(argv[5]) : core::parse_uuid("");
    if (!parsed) return 2;
    vault = *parsed;
  }
  core::SecretString password;
  password.reserve(256);
  std::getline(std::cin, password);

  auto store = client::Store::open(argv[3]);
  if (!store) {
    std::fprintf(stderr, "larkspire-fault-child: %s\n", store.error().message.c_str());
    return 1;
  }
  client::Client client(std::move(*store));
  if (!rotate) say("working");
  auto signed_in = client.login(argv[2], argv[4], password);
  if (!signed_in) return fail("sign-in", signed_in.error());
  if (rotate) {
    say("working");
    auto rotated = client.rotate_key(*vault);
    if (!rotated) return fail("rotation", rotated.error());
  }
  say("done");
  return 0;
}
