#pragma once
// The records through which tests seed and inspect the fake account server, its settings, its
// injected faults and its request log.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "larkspire/core/item.hpp"
#include "larkspire/core/secret.hpp"

namespace larkspire::testing {

using Bytes = std::vector<std::uint8_t>;

// An account as the server keeps it. The e-mail address is stored normalised.
struct Account {
  std::string user_id;  // empty in a seed: a new random id is taken
  std::string email;
  std::string name;
  core::KdfParams kdf;
  core::SecretBytes auth_key;   // 32 bytes
  Bytes public_key;             // 32 bytes
  Bytes encrypted_private_key;  // 73 bytes
  bool is_admin = false;
};

struct Member {
  std::string user_id;
  std::string role;
  Bytes wrapped_key;  // 105 bytes
  bool operator==(const Member&) const = default;
};

// One item id's latest state; a deleted item keeps its record without blob (a tombstone).
struct StoredItem {
  std::string id;
  std::int64_t revision = 0;
  std::optional<Bytes> blob;
  std::int64_t seq = 0;  // the vault's change sequence at this item's last change
  bool operator==(const StoredItem&) const = default;
};

struct Vault {
  std::string id;  // empty in a seed: a new random id is taken
  Bytes meta;
  std::int32_t key_version = 1;
  std::int64_t seq = 0;  // the latest change sequence; ignored in a seed
  std::vector<Member> members;
  std::vector<StoredItem> items;  // ordered by seq; ignored in a seed (use FakeServer::put_item)
  bool operator==(const Vault&) const = default;
};

struct Invite {
  std::string code;
  std::string created_by;  // user id; empty for a seeded invite
  std::chrono::system_clock::time_point expires_at;
  bool used = false;
};

struct ServerSettings {
  int port = 0;  // 0: any free port
  bool registration_needs_invite = true;
  // An empty server lets its first account register without an invite (and makes it admin).
  bool first_account_without_invite = true;
  std::chrono::hours invite_lifetime{24 * 7};
  // The parameters that prelogin answers for an unknown address, so that sign-in fails the same
  // way for an unknown address and a wrong password. The salt is derived from the address.
  std::uint32_t decoy_m_cost_kib = 65536;
  std::uint32_t decoy_t_cost = 3;
  std::uint32_t decoy_p_cost = 4;
  bool keep_request_log = true;
};

struct LoggedRequest {
  int port = 0;  // the listener that received it
  std::string method;
  std::string path;   // raw, without the query
  std::string query;  // raw, without "?"
  std::vector<std::pair<std::string, std::string>> headers;
  core::SecretString body;
  int status = 0;  // the status answered; 0 when the connection was dropped before the headers

  // The first value of a header, names compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
  std::size_t header_count(std::string_view name) const;
};

enum class Drop { None, BeforeHeaders, AfterHeaders };

// A fault for the requests whose method and raw path match. In `path` a "*" segment stands for
// any one segment. Without `status` the route itself still runs (and changes state) and the
// rest of the fault shapes how its answer is sent.
struct Fault {
  std::string method = "*";
  std::string path;
  bool persistent = false;  // otherwise it serves one request only
  int skip = 0;             // matching requests let through untouched before it applies

  std::optional<int> status;  // answer this instead of running the route
  std::string body;           // with status: the answer's bytes

  std::optional<std::string> content_type;  // replaces "application/json"
  bool no_content_type = false;
  std::optional<std::string> charset;    // appended as "; charset=..."
  std::optional<std::string> encode_as;  // ICU converter name the UTF-8 body is re-encoded to
  bool bom = false;                      // prefixes the byte-order mark of encode_as (or UTF-8)

  std::chrono::milliseconds delay{0};
  // Runs when the request arrives, before it is answered and outside the server's lock, so that
  // it may send requests of its own: a change that lands at this very moment.
  std::function<void()> before;
  std::optional<std::size_t> truncate_after;  // send this many body bytes, then close
  Drop drop = Drop::None;

  // Answer with `redirects` redirects of `redirect_status` before the real answer; the last one
  // leads to the second listener when `redirect_to_second` is set.
  int redirects = 0;
  int redirect_status = 302;
  bool redirect_to_second = false;
};

}  // namespace larkspire::testing
