// Item JSON text, as found inside every item blob and in the page's item argument.

#include "larkspire/core/item_json.hpp"

#include "record_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace larkspire::core;
  larkspire::fuzz::check_record_reader(
      {reinterpret_cast<const char*>(data), size},
      [](std::string_view text) { return item_from_json(text); },
      [](const nlohmann::json& value) { return deserialize_item(value); },
      [](const Item& item) { return serialize_item(item); });
  return 0;
}
