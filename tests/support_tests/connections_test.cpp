// The server's connections: counted until the server has closed them, and idle kept-alive ones
// holding up no new client.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "server_test_support.hpp"
#include "support/wire_formats.hpp"

namespace larkspire::testing {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

class Connections : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    owner = add_account("owner@example.com");
    vault = add_vault({{&owner, "owner"}});
  }

  TestAccount owner;
  std::string vault;
};

int connect_to(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

TEST_F(Connections, CountUntilTheServerHasClosedThem) {
  EXPECT_TRUE(server.wait_until_connections_closed(milliseconds(0)));
  int idle = connect_to(server.port());
  EXPECT_FALSE(server.wait_until_connections_closed(milliseconds(50)));
  ::close(idle);
  EXPECT_TRUE(server.wait_until_connections_closed(std::chrono::seconds(5)));

  // A client that sends a save and is gone at once: the save is stored by the time its
  // connection is closed.
  Fault slow;
  slow.method = "PUT";
  slow.path = "/v1/vaults/*/items/*";
  slow.delay = milliseconds(100);
  server.add_fault(slow);
  const std::string body =
      json{{"base_revision", 0}, {"blob", b64(sealed())}, {"key_version", 1}}.dump();
  const std::string request =
      "PUT " + items_path(vault, random_uuid()) +
      " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n"
      "Authorization: Bearer " +
      owner.token +
      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\n\r\n" + body;
  int gone = connect_to(server.port());
  EXPECT_EQ(::send(gone, request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  ::close(gone);
  EXPECT_TRUE(server.wait_until_connections_closed(std::chrono::seconds(5)));
  EXPECT_EQ(server.vault(vault)->items.size(), 1u);
}

TEST_F(Connections, IdleOnesHoldUpNoNewRequest) {
  // Each waits for a request it never gets, as a client's kept-alive connections do. None
  // waits to be let in: a refused attempt is tried again only after a second.
  auto started = std::chrono::steady_clock::now();
  std::vector<int> idle;
  for (int i = 0; i < 16; ++i) idle.push_back(connect_to(server.port()));
  EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(900));
  started = std::chrono::steady_clock::now();
  EXPECT_EQ(api().get("/v1/vaults", owner.token).status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  for (int fd : idle) ::close(fd);
}

}  // namespace
}  // namespace larkspire::testing
