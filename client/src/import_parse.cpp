#include <nlohmann/json.hpp>

#include "larkspire/client/import.hpp"
#include "larkspire/core/item_json.hpp"
#include "larkspire/core/json_value.hpp"

namespace larkspire::client {
namespace {

constexpr std::string_view kFormat = "larkspire-import";

ClientError bad_import(std::string why) {
  return ClientError::bad_import(std::move(why));
}

// Wipes the parsed document's texts, which hold passwords, whichever way the parse ends.
struct WipeOnExit {
  nlohmann::json& value;
  ~WipeOnExit() { core::wipe_json_strings(value); }
};

}  // namespace

ClientResult<core::Item> import_element(std::size_t position, const nlohmann::json& element) {
  auto item = core::deserialize_item(element);
  if (!item)
    return core::fail(bad_import("item " + std::to_string(position) + ": " + item.error().text()));
  return std::move(*item);
}

ClientResult<std::vector<core::Item>> parse_import(std::string_view document) {
  auto parsed = core::parse_json(document);
  if (!parsed) return core::fail(bad_import("not valid JSON (" + parsed.error().text() + ")"));
  WipeOnExit wipe{*parsed};

  const nlohmann::json* list = &*parsed;
  if (parsed->is_object()) {
    auto format = parsed->find("format");
    if (format != parsed->end() && format->is_string() &&
        format->get_ref<const std::string&>() != kFormat) {
      return core::fail(bad_import("unknown format"));
    }
    auto items = parsed->find("items");
    if (items == parsed->end()) return core::fail(bad_import("no \"items\" list"));
    if (!items->is_array()) return core::fail(bad_import("\"items\" is not a list"));
    list = &*items;
  } else if (!parsed->is_array()) {
    return core::fail(bad_import("expected a list of items"));
  }

  std::vector<core::Item> items;
  items.reserve(list->size());
  std::size_t position = 0;
  for (const nlohmann::json& element : *list) {
    auto item = LARKSPIRE_TRY(import_element(++position, element));
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace larkspire::client
