// Import documents: a list of items or an envelope with one.

#include <nlohmann/json.hpp>

#include "fuzz_support.hpp"
#include "larkspire/client/import.hpp"
#include "larkspire/core/item_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace larkspire;
  const std::string_view document(reinterpret_cast<const char*>(data), size);
  auto items = client::parse_import(document);
  if (!items) {
    LARKSPIRE_FUZZ_CHECK(items.error().kind == client::ClientErrorKind::BadImport);
    LARKSPIRE_FUZZ_CHECK(!items.error().text.empty());
    LARKSPIRE_FUZZ_CHECK(!items.error().message().empty());
    return 0;
  }
  // Each item is one element of the document's list, in order.
  const auto parsed = nlohmann::json::parse(document);
  const auto& list = parsed.is_array() ? parsed : parsed.at("items");
  LARKSPIRE_FUZZ_CHECK(list.size() == items->size());
  for (std::size_t i = 0; i < items->size(); ++i) {
    const core::Item& item = (*items)[i];
    auto element = client::import_element(i + 1, list[i]);
    LARKSPIRE_FUZZ_CHECK(element.has_value() && *element == item);
    auto again = core::item_from_json(core::serialize_item(item));
    LARKSPIRE_FUZZ_CHECK(again.has_value() && *again == item);
    (void)client::import_key(item);
  }
  return 0;
}
