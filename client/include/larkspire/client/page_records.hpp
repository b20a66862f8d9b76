#pragma once
// The records the client answers to the page, each with its compact JSON form (members in the
// order declared here).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "larkspire/client/api_records.hpp"
#include "larkspire/core/item.hpp"
#include "larkspire/core/uuid.hpp"

namespace larkspire::client {

struct SessionStatus {
  bool unlocked = false;
  bool online = false;
  bool is_admin = false;
  std::optional<std::string> server;  // from the stored profile; none without one
  std::optional<std::string> email;
  std::optional<std::string> name;
  bool operator==(const SessionStatus&) const = default;
};

// One entry of an item list.
struct ItemSummary {
  core::Uuid id;
  core::Uuid vault_id;
  std::string name;
  std::string item_type;  // a kind text, or "unreadable"
  std::string subtitle;
  std::vector<std::string> tags;
  std::vector<std::string> urls;
  bool operator==(const ItemSummary&) const = default;
};

struct VaultSummary {
  core::Uuid id;
  std::string name;  // "(unreadable vault)" when its key or its name does not open
  std::string role;
  // False for a vault whose key or name does not open for this account; only then written, as
  // "readable": false, so readers that do not know the member are unchanged.
  bool readable = true;
  bool operator==(const VaultSummary&) const = default;
};

struct ItemDetail {
  core::Uuid id;
  core::Uuid vault_id;
  std::int64_t revision = 0;
  core::Item item;
  bool operator==(const ItemDetail&) const = default;
};

std::string session_status_json(const SessionStatus& status);
std::string item_summary_json(const ItemSummary& summary);
std::string item_summaries_json(const std::vector<ItemSummary>& summaries);
std::string vault_summary_json(const VaultSummary& summary);
std::string vault_summaries_json(const std::vector<VaultSummary>& summaries);
// Holds the item's secrets: the text wipes itself.
core::SecretString item_detail_json(const ItemDetail& detail);
// The member list as the page sees it: user_id, email, name, role; no public key.
std::string members_json(const std::vector<ApiMember>& members);

}  // namespace larkspire::client
