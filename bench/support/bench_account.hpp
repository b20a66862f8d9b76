#pragma once
// The fake account server seeded for benchmarks: accounts with real keys and cheap key
// derivation, vaults with real vault keys, and sealed items; and clients signed in to it.
//
//   BenchServer server;
//   BenchAccount ann = server.add_account();
//   BenchVault vault = server.add_vault(ann);
//   server.put_items(vault, sample_items(1000));
//   auto client = server.signed_in_client(ann, folder.fresh_file("ann"));

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "larkspire/client/client.hpp"
#include "larkspire/core/crypto.hpp"
#include "support/fake_server.hpp"

namespace larkspire::bench {

// 8 KiB, 1 pass, 1 lane: the benchmarks of the client measure everything but the unlock.
core::KdfParams cheap_kdf();

struct BenchAccount {
  std::string email;
  core::Uuid user_id;
  core::NewAccountKeys keys;
  std::string token;  // a bearer token the server accepts
};

struct BenchVault {
  core::Uuid id;
  core::Key32 key;
};

// An unlocked session of the account's keys; with `token` an online one at `server`.
client::Session bench_session(const BenchAccount& account, const std::string& server,
                              const std::string& token);

// A client of the store at `path` (created when missing) whose proxy lookup sees no variable,
// so that nothing in the environment steps between it and loopback.
std::unique_ptr<client::Client> bench_client(const std::string& path);

class BenchServer {
 public:
  // Started on a free loopback port; the request log is off.
  BenchServer();

  const std::string& url() const { return url_; }

  BenchAccount add_account();
  // A vault owned by `owner`, named `name`.
  BenchVault add_vault(const BenchAccount& owner, const std::string& name = "Team");
  // Each item sealed under the vault key, stored as a new revision; their ids in order.
  std::vector<core::Uuid> put_items(const BenchVault& vault, const std::vector<core::Item>& items);

  // A client of the store at `path` holding an online session of the account.
  std::unique_ptr<client::Client> signed_in_client(const BenchAccount& account,
                                                   const std::string& path);

 private:
  testing::FakeServer server_;
  std::string url_;
  std::uint64_t accounts_ = 0;
};

}  // namespace larkspire::bench
