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
        auto record = read_kdf_params(value);
        // The dynamic writer's value reads back.
        if (record) {
          auto again = read_kdf_params(write_kdf_params_value(*record));
          LARKSPIRE_FUZZ_CHECK(again.has_value() && *again == *record);
        }
        return record;
      },
      [](const KdfParams& params) { return write_kdf_params_document(params); });
  return 0;
}
