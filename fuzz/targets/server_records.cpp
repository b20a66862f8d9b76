// The records read from the server's answers and the stored profile. The first byte picks the
// reader; the rest is the JSON text of the answer, read both as text and as its parsed value.

#include <nlohmann/json.hpp>

#include "fuzz_support.hpp"
#include "larkspire/client/api_records.hpp"
#include "larkspire/client/page_records.hpp"
#include "larkspire/client/server_request.hpp"
#include "larkspire/client/store.hpp"
#include "larkspire/core/base64.hpp"
#include "larkspire/core/json_value.hpp"

namespace {

using namespace larkspire;
using nlohmann::json;

template <typename T>
void check_failure(const core::TextResult<T>& record) {
  if (!record) LARKSPIRE_FUZZ_CHECK(!record.error().empty());
}

// The record written back as the server writes it reads to the same record.
json written(const client::ApiVault& vault) {
  return {{"id", vault.id.to_string()},
          {"meta", core::b64_encode(vault.meta)},
          {"key_version", vault.key_version},
          {"role", vault.role},
          {"wrapped_key", core::b64_encode(vault.wrapped_key)}};
}
json written(const client::ApiItem& item) {
  json value = {{"id", item.id.to_string()}, {"revision", item.revision}};
  value["blob"] = item.blob ? json(*item.blob) : json(nullptr);
  return value;
}
json written(const client::ApiMember& member) {
  return {{"user_id", member.user_id.to_string()},
          {"email", member.email},
          {"name", member.name},
          {"role", member.role},
          {"public_key", core::b64_encode(member.public_key)}};
}

template <typename T>
void check_record(const json& value) {
  auto record = T::from_json(value);
  check_failure(record);
  if (!record) return;
  auto again = T::from_json(written(*record));
  LARKSPIRE_FUZZ_CHECK(again.has_value() && *again == *record);
}

template <typename T>
void check_list(const json& value) {
  auto list = client::list_from_json<T>(value);
  check_failure(list);
  if (!list) return;
  LARKSPIRE_FUZZ_CHECK(list->size() == value.size());
  for (const auto& record : *list) LARKSPIRE_FUZZ_CHECK(T::from_json(written(record)).has_value());
}

// The reader of the answer's text agrees with the reader of its parsed value.
template <typename A, typename B>
void check_same(const A& from_text, const B& from_value) {
  LARKSPIRE_FUZZ_CHECK(from_text.has_value() == from_value.has_value());
  if (from_text) LARKSPIRE_FUZZ_CHECK(*from_text == *from_value);
}

void check_profile(std::string_view text) {
  auto profile = client::profile_from_json(text);
  if (!profile) return;
  auto again = client::profile_from_json(client::serialize_profile(*profile));
  LARKSPIRE_FUZZ_CHECK(again.has_value() && *again == *profile);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const std::uint8_t which = input.byte() % 9;
  const std::string_view text = input.rest();
  if (which == 8) {
    check_profile(text);
    return 0;
  }
  auto parsed = core::parse_json(text);
  const json value = parsed ? std::move(*parsed) : json();
  switch (which) {
    case 0:
      check_record<client::ApiVault>(value);
      break;
    case 1:
      check_list<client::ApiVault>(client::answer_member(value, "vaults"));
      check_same(client::read_vault_list(text),
                 client::list_from_json<client::ApiVault>(client::answer_member(value, "vaults")));
      break;
    case 2:
      check_record<client::ApiItem>(value);
      break;
    case 3: {
      auto items = client::ApiItems::from_json(value);
      check_failure(items);
      check_same(client::ApiItems::from_answer(text), items);
      if (items) {
        for (const auto& item : items->items) check_record<client::ApiItem>(written(item));
      }
      break;
    }
    case 4: {
      auto write = client::ApiWrite::from_json(value);
      check_failure(write);
      check_same(client::ApiWrite::from_answer(text), write);
      break;
    }
    case 5:
      check_record<client::ApiMember>(value);
      check_same(client::ApiMember::from_answer(text), client::ApiMember::from_json(value));
      break;
    case 6: {
      check_list<client::ApiMember>(client::answer_member(value, "members"));
      // The page's member list is JSON with one entry per member.
      auto members =
          client::list_from_json<client::ApiMember>(client::answer_member(value, "members"));
      check_same(client::read_member_list(text), members);
      if (members) {
        auto page = core::parse_json(client::members_json(*members));
        LARKSPIRE_FUZZ_CHECK(page.has_value() && page->size() == members->size());
      }
      break;
    }
    case 7: {
      auto login = client::Login::from_json(value);
      if (!login) LARKSPIRE_FUZZ_CHECK(login.error().kind == client::ClientErrorKind::BadResponse);
      check_same(client::Login::from_answer(text), login);
      break;
    }
  }
  return 0;
}
