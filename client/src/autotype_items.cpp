#include "error_lift.hpp"
#include "item_lists.hpp"
#include "larkspire/client/client.hpp"
#include "login_of.hpp"
#include "name_order.hpp"
#include "vault_access.hpp"
#include "vault_key_map.hpp"

namespace larkspire::client {
namespace {

constexpr std::string_view kDefaultTemplate = "{USERNAME}{TAB}{PASSWORD}{ENTER}";
// A login without window titles matches by its name only when the trimmed name is this long.
constexpr std::size_t kMinNameCharacters = 3;

// Whether the text has at least `count` characters (Unicode scalar values, not bytes).
bool has_characters(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t pos = 0; pos < text.size() && seen < count; ++seen) {
    pos += core::utf8_char_at(text, pos).length;
  }
  return seen >= count;
}

bool is_candidate(const core::Item& item, const core::LoginData& login, std::string_view title) {
  if (!login.window_titles.empty()) {
    for (const std::string& pattern : login.window_titles) {
      if (core::title_matches(pattern, title)) return true;
    }
    return false;
  }
  return has_characters(core::trim_unicode(item.name), kMinNameCharacters) &&
         core::title_matches(item.name, title);
}

}  // namespace

ClientResult<std::vector<ItemSummary>> Client::autotype_candidates(std::string_view title) {
  LARKSPIRE_TRY(require_unlocked(*this));
  auto keys = LARKSPIRE_TRY(open_every_vault_key(*this));
  auto rows = LARKSPIRE_TRY(store_to_client(store().list_items(std::nullopt)));

  std::vector<ItemSummary> candidates;
  for (const ItemRow& row : rows) {
    // Items of a vault whose key does not open are left out, as unreadable items are.
    auto key = keys.keys.find(row.vault_id);
    if (key == keys.keys.end()) continue;
    auto item = core::decrypt_item(key->second, row.vault_id, row.id, row.blob);
    if (!item) continue;
    const core::LoginData* login = login_of(*item);
    if (login == nullptr || !is_candidate(*item, *login, title)) continue;
    candidates.push_back(item_summary(row.vault_id, row.id, std::move(*item)));
  }
  sort_by_name_ci(candidates);
  return candidates;
}

ClientResult<std::vector<core::AutotypeStep>> Client::autotype_sequence(const core::Uuid& vault_id,
                                                                        const core::Uuid& item_id) {
  auto detail = LARKSPIRE_TRY(load_item(vault_id, item_id));
  const core::LoginData* login = login_of(detail.item);
  if (login == nullptr) return core::fail(ClientError::of(ClientErrorKind::NotFound));

  // Computed whether or not the template asks for it: a broken setting fails either way.
  std::optional<core::TotpCode> code;
  if (login->totp) {
    auto now = LARKSPIRE_TRY(core_to_client(core::totp_code_now(*login->totp)));
    code = std::move(now);
  }

  std::string_view template_text = kDefaultTemplate;
  if (login->autotype && !core::trim_unicode(*login->autotype).empty()) {
    template_text = *login->autotype;
  }
  core::AutotypeValues values{login->username, login->password, std::nullopt};
  if (code) values.totp_code = code->code;
  return core_to_client(core::parse_autotype(template_text, values));
}

}  // namespace larkspire::client
