// What reading a large answer costs, as the kernel counts it: the rise of the process's peak
// resident size (VmHWM in /proc/self/status, reset through /proc/self/clear_refs) over one client
// operation. The server runs in a child process, so that only the client's memory is counted.
// Every block this program allocates is filled at once (freed_memory.cpp), so each allocated
// byte is resident. Skipped under AddressSanitizer, whose shadow memory swamps the figures.

#include <gtest/gtest.h>
#include <malloc.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/temp_folder.hpp"
#include "larkspire/client/client.hpp"
#include "larkspire/core/base64.hpp"
#include "support/address_sanitizer.hpp"

namespace larkspire::testing {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// A kibibyte figure of /proc/self/status ("VmRSS:   1234 kB").
std::size_t status_bytes(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::stoull(line.substr(field.size() + 1)) * 1024;
    }
  }
  return 0;
}

// The rise of the peak resident size from the moment the watch opens.
class ResidentPeakWatch {
 public:
  ResidentPeakWatch() {
    malloc_trim(0);  // what is freed before the watch is not there to be reused unseen
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";  // the peak starts again from the current resident size
    clear.flush();
    reset_ = clear.good();
    baseline_ = status_bytes("VmRSS");
  }
  bool available() const { return reset_ && baseline_ > 0; }
  std::size_t rise() const {
    const std::size_t peak = status_bytes("VmHWM");
    return peak > baseline_ ? peak - baseline_ : 0;
  }

 private:
  bool reset_ = false;
  std::size_t baseline_ = 0;
};

// An HTTP server in a forked child: each request whose target starts with a route's prefix gets
// that route's body as a 200 answer, any other a 404. The child only reads, writes and closes
// sockets, from bytes made before the fork.
class ForkedServer {
 public:
  struct Route {
    std::string prefix;
    std::string body;
  };

  explicit ForkedServer(std::vector<Route> routes) : routes_(std::move(routes)) {
    for (const Route& route : routes_) {
      heads_.push_back("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                       std::to_string(route.body.size()) + "\r\nConnection: close\r\n\r\n");
    }
    listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listen_fd_, 8) != 0 ||
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    pid_ = fork();
    if (pid_ == 0) serve();
  }
  ~ForkedServer() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (listen_fd_ >= 0) close(listen_fd_);
  }
  ForkedServer(const ForkedServer&) = delete;
  ForkedServer& operator=(const ForkedServer&) = delete;

  bool running() const { return pid_ > 0; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  static bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  [[noreturn]] void serve() {
    static constexpr std::string_view kNotFound =
        "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    static char request[1 << 16];
    for (;;) {
      const int fd = accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) {
        if (errno == EINTR) continue;
        _exit(1);
      }
      std::size_t got = 0;
      std::string_view head;
      while (got < sizeof request) {
        const ssize_t n = recv(fd, request + got, sizeof request - got, 0);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
        const std::string_view text(request, got);
        if (const std::size_t end = text.find("\r\n\r\n"); end != std::string_view::npos) {
          head = text.substr(0, end);
          break;
        }
      }
      // "GET /target HTTP/1.1"
      const std::size_t from = head.find(' ');
      const std::size_t to = from == std::string_view::npos ? from : head.find(' ', from + 1);
      if (to != std::string_view::npos) {
        const std::string_view target = head.substr(from + 1, to - from - 1);
        bool answered = false;
        for (std::size_t at = 0; at < routes_.size() && !answered; ++at) {
          if (!target.starts_with(routes_[at].prefix)) continue;
          answered = true;
          if (send_all(fd, heads_[at])) send_all(fd, routes_[at].body);
        }
        if (!answered) send_all(fd, kNotFound);
      }
      close(fd);
    }
  }

  std::vector<Route> routes_;
  std::vector<std::string> heads_;
  int listen_fd_ = -1;
  int port_ = 0;
  pid_t pid_ = -1;
};

constexpr const char* kVaultId = "67e55044-10b1-426f-9247-bb680e5fe0c8";

// `count` copies of `entry`, comma-separated, between `lead` and `tail`.
std::string repeated(std::string_view lead, std::string_view entry, std::size_t count,
                     std::string_view tail) {
  std::string text;
  text.reserve(lead.size() + count * (entry.size() + 1) + tail.size());
  text += lead;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += entry;
  }
  text += tail;
  return text;
}

// How many copies of `entry` make a text of about `size` bytes.
std::size_t copies_for(std::size_t size, std::string_view entry) {
  return size / (entry.size() + 1);
}

class AnswerMemory : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef LARKSPIRE_UNDER_ASAN
    GTEST_SKIP() << "resident sizes mean nothing under AddressSanitizer";
#endif
    if (!ResidentPeakWatch().available()) GTEST_SKIP() << "the peak resident size cannot be reset";
  }

  // A client signed in to `server`, with an item page bound of `page_bound` bytes.
  std::unique_ptr<client::Client> client_of(const ForkedServer& server, std::size_t page_bound) {
    auto store = client::Store::open(folder.file("client.db"));
    EXPECT_TRUE(store) << store.error().message;
    client::HttpSettings settings;
    settings.max_item_page_bytes = page_bound;
    auto made = std::make_unique<client::Client>(std::move(*store), settings);
    client::Session session;
    session.server = server.url();
    session.token = core::SecretString("t0k");
    made->set_session(std::move(session));
    return made;
  }

  TempFolder folder{"larkspire-answer-memory"};
};

// Object entries that no record reads: the list fails, and costs no more than its text.
TEST_F(AnswerMemory, AVaultListOfEmptyObjectsFailsWithinThreeTimesItsSize) {
  const std::string list = repeated(R"({"vaults":[)", "{}", copies_for(24 * kMiB, "{}"), "]}");
  ForkedServer server({{"/v1/vaults", list}});
  ASSERT_TRUE(server.running());
  auto client = client_of(server, 64 * kMiB);

  ResidentPeakWatch watch;
  auto synced = client->sync();
  const std::size_t rise = watch.rise();
  ASSERT_FALSE(synced);
  EXPECT_EQ(synced.error().message(), "unexpected response from the server");
  EXPECT_LE(rise, 3 * list.size())
      << "peak rise " << rise / kMiB << " MiB for " << list.size() / kMiB << " MiB";
}

// The smallest member entries that read: many small records, the list held whole at the end.
TEST_F(AnswerMemory, AMemberListOfSmallEntriesReadsWithinThreeTimesItsSize) {
  const std::string entry =
      std::string(R"({"user_id":")") + kVaultId + R"(","email":"","name":"","public_key":""})";
  const std::size_t count = copies_for(24 * kMiB, entry);
  const std::string list = repeated(R"({"members":[)", entry, count, "]}");
  ForkedServer server({{"/v1/vaults/", list}});
  ASSERT_TRUE(server.running());
  auto client = client_of(server, 64 * kMiB);
  const core::Uuid vault = core::parse_uuid(kVaultId).value();

  std::size_t rise = 0;
  {
    ResidentPeakWatch watch;
    auto members = client->list_members(vault);
    rise = watch.rise();
    ASSERT_TRUE(members) << members.error().message();
    EXPECT_EQ(members->size(), count);
  }
  EXPECT_LE(rise, 3 * list.size())
      << "peak rise " << rise / kMiB << " MiB for " << list.size() / kMiB << " MiB";
}

// One vault whose page of the smallest items is just within the page bound: read, turned into
// changes and stored.
TEST_F(AnswerMemory, AnItemPageAtItsBoundSyncsWithinThreeTimesItsSize) {
  const std::string blob = core::b64_encode(std::vector<std::uint8_t>(40, 7));
  const std::string vaults = std::string(R"({"vaults":[{"id":")") + kVaultId +
                             R"(","key_version":1,"meta":")" + blob +
                             R"(","role":"owner","wrapped_key":")" + blob + R"("}]})";
  const std::string entry =
      std::string(R"({"blob":"AQID","id":")") + kVaultId + R"(","revision":1})";
  const std::size_t bound = 32 * kMiB;
  const std::size_t count = copies_for(bound - 64, entry);
  const std::string page = repeated(R"({"items":[)", entry, count, R"(],"key_version":1,"seq":7})");
  ASSERT_LE(page.size(), bound);
  ForkedServer server(
      {{"/v1/vaults/" + std::string(kVaultId) + "/items", page}, {"/v1/vaults", vaults}});
  ASSERT_TRUE(server.running());
  auto client = client_of(server, bound);

  ResidentPeakWatch watch;
  auto synced = client->sync();
  const std::size_t rise = watch.rise();
  ASSERT_TRUE(synced) << synced.error().message();
  // Every entry names the same item: one row, at the page's cursor.
  const core::Uuid vault = core::parse_uuid(kVaultId).value();
  EXPECT_EQ(client->store().list_items(vault)->size(), 1u);
  EXPECT_EQ(client->store().get_vault(vault).value().value().cursor, 7);
  EXPECT_LE(rise, 3 * page.size())
      << "peak rise " << rise / kMiB << " MiB for " << page.size() / kMiB << " MiB";
}

}  // namespace
}  // namespace larkspire::testing
