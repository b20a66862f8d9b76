#include "larkspire/client/page_records.hpp"

#include <algorithm>

#include "larkspire/core/item_json.hpp"
#include "larkspire/core/json_writer.hpp"

namespace larkspire::client {
namespace {

using core::JsonWriter;

void optional_text_member(JsonWriter& out, core::JsonName name,
                          const std::optional<std::string>& text) {
  out.key(name);
  if (text) {
    out.string(*text);
  } else {
    out.null();
  }
}

void text_list_member(JsonWriter& out, core::JsonName name, const std::vector<std::string>& texts) {
  out.key(name);
  out.begin_array();
  for (const std::string& text : texts) out.string(text);
  out.end_array();
}

void write_item_summary(JsonWriter& out, const ItemSummary& summary) {
  out.begin_object();
  out.string_member("id", summary.id.to_string());
  out.string_member("vault_id", summary.vault_id.to_string());
  out.string_member("name", summary.name);
  out.string_member("item_type", summary.item_type);
  out.string_member("subtitle", summary.subtitle);
  text_list_member(out, "tags", summary.tags);
  text_list_member(out, "urls", summary.urls);
  out.end_object();
}

void write_vault_summary(JsonWriter& out, const VaultSummary& summary) {
  out.begin_object();
  out.string_member("id", summary.id.to_string());
  out.string_member("name", summary.name);
  out.string_member("role", summary.role);
  if (!summary.readable) out.boolean_member("readable", false);
  out.end_object();
}

template <typename T, typename F>
std::string write_list(const std::vector<T>& entries, F&& write) {
  JsonWriter out;
  out.begin_array();
  for (const T& entry : entries) write(out, entry);
  out.end_array();
  return out.take();
}

}  // namespace

std::string session_status_json(const SessionStatus& status) {
  JsonWriter out;
  out.begin_object();
  out.boolean_member("unlocked", status.unlocked);
  out.boolean_member("online", status.online);
  out.boolean_member("is_admin", status.is_admin);
  optional_text_member(out, "server", status.server);
  optional_text_member(out, "email", status.email);
  optional_text_member(out, "name", status.name);
  out.end_object();
  return out.take();
}

std::string item_summary_json(const ItemSummary& summary) {
  JsonWriter out;
  write_item_summary(out, summary);
  return out.take();
}

std::string item_summaries_json(const std::vector<ItemSummary>& summaries) {
  return write_list(summaries, write_item_summary);
}

std::string vault_summary_json(const VaultSummary& summary) {
  JsonWriter out;
  write_vault_summary(out, summary);
  return out.take();
}

std::string vault_summaries_json(const std::vector<VaultSummary>& summaries) {
  return write_list(summaries, write_vault_summary);
}

core::SecretString item_detail_json(const ItemDetail& detail) {
  JsonWriter out;
  out.begin_object();
  out.string_member("id", detail.id.to_string());
  out.string_member("vault_id", detail.vault_id.to_string());
  out.key("revision");
  // Revisions are signed; the writer's integer form is unsigned.
  std::string revision = std::to_string(detail.revision);
  std::ranges::copy(revision, out.raw_value(revision.size()).begin());
  out.key("item");
  core::serialize_item(out, detail.item);
  out.end_object();
  return out.take();
}

std::string members_json(const std::vector<ApiMember>& members) {
  return write_list(members, [](JsonWriter& out, const ApiMember& member) {
    out.begin_object();
    out.string_member("user_id", member.user_id.to_string());
    out.string_member("email", member.email);
    out.string_member("name", member.name);
    out.string_member("role", member.role);
    out.end_object();
  });
}

}  // namespace larkspire::client
