// Key-derivation parameters: as text in the stored profile, as a parsed value from the server.

#include "larkspire/core/item_json.hpp"
#include "larkspire/core/json_record.hpp"
#include "record_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace larkspire::core;
  larkspire::fuzz::check_record_reader(
      {reinterpret_cast<const char*>(data), size},
      [](std::string_view text) {
        return read_json_document(text, [](JsonTextIn& in) -> JsonResult<KdfParams> {
          KdfParams params;
          LARKSPIRE_TRY(read_kdf_params(in, params));
          return params;
        });
      },
      [](const nlohmann::json& value) {
        // Both readers of a parsed value are the same reader.
        auto server = KdfParams::from_json(value);
        auto record = deserialize_kdf_params(value);
        LARKSPIRE_FUZZ_CHECK(server.has_value() == record.has_value());
        if (server) LARKSPIRE_FUZZ_CHECK(*server == *record);
        // And the dynamic writer's value reads back.
        if (record) {
          auto again = KdfParams::from_json(KdfParams::to_json(*record));
          LARKSPIRE_FUZZ_CHECK(again.has_value() && *again == *record);
        }
        return record;
      },
      [](const KdfParams& params) { return serialize_kdf_params(params); });
  return 0;
}
