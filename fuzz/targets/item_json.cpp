// Item JSON text, as found inside every item blob and in the page's item argument; what the page
// is answered about an item read must be JSON that gives the item back.

#include "larkspire/core/item_json.hpp"

#include "item_lists.hpp"
#include "larkspire/client/page_records.hpp"
#include "larkspire/core/json_value.hpp"
#include "record_checks.hpp"

namespace {

using namespace larkspire;

void check_page_records(const core::Item& item) {
  const core::Uuid vault(std::array<std::uint8_t, 16>{1, 2, 3});
  const core::Uuid id(std::array<std::uint8_t, 16>{4, 5, 6});
  auto detail = core::parse_json(client::item_detail_json({id, vault, -5, item}));
  LARKSPIRE_FUZZ_CHECK(detail.has_value());
  LARKSPIRE_FUZZ_CHECK(detail->at("revision") == -5);
  auto back = core::deserialize_item(detail->at("item"));
  LARKSPIRE_FUZZ_CHECK(back.has_value() && *back == item);

  auto summary = core::parse_json(client::item_summary_json(client::item_summary(vault, id, item)));
  LARKSPIRE_FUZZ_CHECK(summary.has_value() && summary->at("name") == item.name);
  LARKSPIRE_FUZZ_CHECK(!client::by_name_ci(item.name, item.name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace larkspire::core;
  larkspire::fuzz::check_record_reader(
      {reinterpret_cast<const char*>(data), size},
      [](std::string_view text) {
        auto item = item_from_json(text);
        if (item) check_page_records(*item);
        return item;
      },
      [](const nlohmann::json& value) { return deserialize_item(value); },
      [](const Item& item) { return serialize_item(item); });
  return 0;
}
