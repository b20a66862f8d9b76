// Reading an item. "name", "notes", "tags" and "fields" are converted as they are met; every
// other member that some kind declares is set aside (where its value stands, never a copy of it)
// and read once the object has ended: first a missing "name", then "type", then the kind's
// members in the order they were met, then the kind's first missing required member. Everything
// read after the end is reported at the item's closing brace.
//
// "type" is handled like any member converted when met: its first occurrence is read (a value
// that is no text: "invalid type: ..., expected a string"; an unknown text: "unknown variant"),
// a later one is a duplicate.

#include <iterator>
#include <type_traits>
#include <variant>
#include <vector>

#include "larkspire/core/item_json.hpp"
#include "record_readers.hpp"

namespace larkspire::core {

namespace records {

namespace {

// Kind texts in the order of ItemData's alternatives.
enum ItemKind : std::size_t { kLogin, kRdp, kApiKey, kNote };
constexpr std::string_view kItemKindNames[] = {"login", "rdp", "api_key", "note"};
static_assert(std::is_same_v<std::variant_alternative_t<kApiKey, ItemData>, ApiKeyData> &&
              std::variant_size_v<ItemData> == std::size(kItemKindNames));

enum ItemMember : std::size_t { kName, kNotes, kTags, kFields };
constexpr RecordField kItemMembers[] = {{"name", true}, {"notes"}, {"tags"}, {"fields"}};
constexpr RecordFields kItemFields{"struct Item", kItemMembers};

// The members set aside: "type" and every member of a kind.
constexpr std::string_view kType = "type";
constexpr std::string_view kKindMemberNames[] = {
    kType,  "username", "password", "urls",    "totp", "autotype", "window_titles",
    "host", "port",     "domain",   "gateway", "key",  "endpoint"};

enum LoginMember : std::size_t { kUsername, kPassword, kUrls, kTotp, kAutotype, kWindowTitles };
constexpr RecordField kLoginMembers[] = {{"username", true}, {"password", true}, {"urls"},
                                         {"totp"},           {"autotype"},       {"window_titles"}};
constexpr RecordFields kLoginFields{"struct LoginData", kLoginMembers};

enum RdpMember : std::size_t { kHost, kPort, kRdpUsername, kRdpPassword, kDomain, kGateway };
constexpr RecordField kRdpMembers[] = {{"host", true},     {"port"},   {"username", true},
                                       {"password", true}, {"domain"}, {"gateway"}};
constexpr RecordFields kRdpFields{"struct RdpData", kRdpMembers};

enum ApiKeyMember : std::size_t { kKey, kEndpoint };
constexpr RecordField kApiKeyMembers[] = {{"key", true}, {"endpoint"}};
constexpr RecordFields kApiKeyFields{"struct ApiKeyData", kApiKeyMembers};

template <typename In>
struct AsideMember {
  std::size_t name;  // index into kKindMemberNames
  typename In::Deferred value;
};

template <typename In>
using AsideMembers = std::vector<AsideMember<In>>;

template <typename In>
JsonResult<Ok> read_optional_text(In& in, std::optional<std::string>& out) {
  return read_optional(in, out, [](In& value, std::string& text) { return value.text(text); });
}

template <typename In>
JsonResult<Ok> read_login_member(std::size_t member, In& value, LoginData& out) {
  switch (member) {
    case kUsername:
      return value.text(out.username);
    case kPassword:
      return value.text(out.password);
    case kUrls:
      return read_text_list(value, out.urls);
    case kTotp:
      return read_optional(value, out.totp, read_totp_config<In>);
    case kAutotype:
      return read_optional_text(value, out.autotype);
    default:
      return read_text_list(value, out.window_titles);
  }
}

template <typename In>
JsonResult<Ok> read_rdp_member(std::size_t member, In& value, RdpData& out) {
  switch (member) {
    case kHost:
      return value.text(out.host);
    case kPort:
      return read_integer(value, out.port);
    case kRdpUsername:
      return value.text(out.username);
    case kRdpPassword:
      return value.text(out.password);
    case kDomain:
      return read_optional_text(value, out.domain);
    default:
      return read_optional_text(value, out.gateway);
  }
}

template <typename In>
JsonResult<Ok> read_api_key_member(std::size_t member, In& value, ApiKeyData& out) {
  if (member == kKey) return value.text(out.key);
  return read_optional_text(value, out.endpoint);
}

// The kind's members among those set aside, in the order they were met; in stands at the item's
// closing brace, where their errors are placed.
template <typename In, typename Data, typename F>
JsonResult<Ok> read_kind(In& in, const AsideMembers<In>& aside, const RecordFields& fields,
                         Data& out, F&& read_member) {
  FieldTracker seen(fields);
  for (const AsideMember<In>& member : aside) {
    const std::size_t index = fields.find(kKindMemberNames[member.name]);
    if (index == RecordFields::npos) continue;
    if (!seen.take(index)) return fail(in.error(duplicate_field_message(fields.name(index))));
    LARKSPIRE_TRY(
        in.reread(member.value, [&](In& value) { return read_member(index, value, out); }));
  }
  if (auto missing = seen.first_missing()) return fail(in.error(missing_field_message(*missing)));
  return Ok{};
}

template <typename In>
JsonResult<Ok> read_item_data(In& in, const AsideMembers<In>& aside, ItemData& out) {
  std::optional<std::size_t> kind;
  for (const AsideMember<In>& member : aside) {
    if (kKindMemberNames[member.name] != kType) continue;
    if (kind) return fail(in.error(duplicate_field_message(kType)));
    auto read =
        in.reread(member.value, [](In& value) { return read_variant(value, kItemKindNames); });
    if (!read) return fail(std::move(read).error());
    kind = *read;
  }
  if (!kind) return fail(in.error(missing_field_message(kType)));
  switch (*kind) {
    case kLogin:
      return read_kind(in, aside, kLoginFields, out.emplace<LoginData>(), read_login_member<In>);
    case kRdp:
      return read_kind(in, aside, kRdpFields, out.emplace<RdpData>(), read_rdp_member<In>);
    case kApiKey:
      return read_kind(in, aside, kApiKeyFields, out.emplace<ApiKeyData>(),
                       read_api_key_member<In>);
    default:
      out.emplace<NoteData>();
      return Ok{};
  }
}

}  // namespace

template <typename In>
JsonResult<Ok> read_item(In& in, Item& out) {
  AsideMembers<In> aside;
  const auto member = [&](std::size_t index, In& value) -> JsonResult<Ok> {
    switch (index) {
      case kName:
        return value.text(out.name);
      case kNotes:
        return value.text(out.notes);
      case kTags:
        return read_text_list(value, out.tags);
      default:
        return value.list(
            [&](In& field) { return read_custom_field<In>(field, out.fields.emplace_back()); });
    }
  };
  const auto set_aside = [&](std::string_view name, In& value) -> JsonResult<Ok> {
    const std::size_t index = find_name(kKindMemberNames, name);
    if (index == RecordFields::npos) return value.skip();
    auto deferred = value.defer();
    if (!deferred) return fail(std::move(deferred).error());
    aside.push_back({index, *deferred});
    return Ok{};
  };
  LARKSPIRE_TRY(read_record(in, kItemFields, member, set_aside));
  return read_item_data(in, aside, out.data);
}

}  // namespace records

LARKSPIRE_DEFINE_RECORD_READERS(Item, item)

JsonResult<Item> item_from_json(std::string_view text) {
  return read_json_document(text, [](JsonTextIn& in) {
    return records::read_new<Item>(in, records::read_item<JsonTextIn>);
  });
}

}  // namespace larkspire::core
