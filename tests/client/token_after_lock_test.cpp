// After lock no copy of the bearer token is left anywhere in the client's memory, freed or not.
// The server runs as a program of its own, so that its copies are not in the memory searched.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "client/process_memory.hpp"
#include "client/sample_items.hpp"
#include "client/temp_folder.hpp"
#include "larkspire/client/client.hpp"
#include "support/child_process.hpp"

namespace larkspire::testing {
namespace {

constexpr const char* kPrefix = "listening on ";

TEST(TokenAfterLockTest, NoCopyOfTheTokenIsLeftInProcessMemoryAfterLock) {
  TempFolder folder("larkspire-token-scan");
  ChildProcess server({LARKSPIRE_DEVSERVER_PATH, "--port", "0"}, std::nullopt, "");
  ASSERT_TRUE(server.started());
  std::optional<std::string> line = server.read_line(30000);
  ASSERT_TRUE(line && line->rfind(kPrefix, 0) == 0) << line.value_or("no output");
  const std::string url = line->substr(std::string(kPrefix).size());

  auto store = client::Store::open(folder.file("client.db"));
  ASSERT_TRUE(store) << store.error().message;
  client::Client client(std::move(*store));
  // The server's first account needs no invite.
  auto registered =
      client.register_account(url, "ann@example.com", "Ann", "correct horse", std::nullopt);
  ASSERT_TRUE(registered) << registered.error().debug();
  auto status = client.login(url, "ann@example.com", "correct horse");
  ASSERT_TRUE(status) << status.error().debug();
  ASSERT_TRUE(status->online);

  // Requests that carry the token, and answers of several sizes.
  auto vault = client.create_vault("Team");
  ASSERT_TRUE(vault) << vault.error().debug();
  for (int i = 0; i < 3; ++i) {
    auto saved = client.save_item(*vault, std::nullopt, login_item("site " + std::to_string(i)));
    ASSERT_TRUE(saved) << saved.error().debug();
  }
  auto synced = client.sync();
  ASSERT_TRUE(synced) << synced.error().debug();

  const MaskedSecret token(client.session()->token.value());
  ASSERT_GT(token.size(), 16u);
  // The live session's copy is found: the search sees the memory that holds it.
  std::optional<std::size_t> live = copies_in_process_memory(token);
  ASSERT_TRUE(live) << "cannot read /proc/self/mem";
  EXPECT_GE(*live, 1u);

  client.logout();
  ASSERT_FALSE(client.session());
  EXPECT_EQ(copies_in_process_memory(token), std::optional<std::size_t>(0));
}

}  // namespace
}  // namespace larkspire::testing
