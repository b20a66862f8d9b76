// Vault metadata JSON text, as found inside every vault's sealed metadata.

#include "larkspire/core/item_json.hpp"
#include "record_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace larkspire::core;
  larkspire::fuzz::check_record_reader(
      {reinterpret_cast<const char*>(data), size},
      [](std::string_view text) { return vault_meta_from_json(text); },
      [](const nlohmann::json& value) { return deserialize_vault_meta(value); },
      [](const VaultMeta& meta) { return serialize_vault_meta(meta); });
  return 0;
}
