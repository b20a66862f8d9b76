// Key-derivation parameters: as text in the stored profile, as a parsed value from the server,
// and as the server's answer read from its text.

#include "larkspire/core/item_json.hpp"
#include "larkspire/core/json_record.hpp"
#include "larkspire/core/json_value.hpp"
#include "record_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace larkspire::core;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The answer read from its text agrees with the answer parsed first.
  auto parsed = parse_json(input);
  auto from_value = KdfParams::from_json(parsed ? *parsed : nlohmann::json());
  auto from_answer = read_kdf_params_answer(input);
  LARKSPIRE_FUZZ_CHECK(from_answer.has_value() == from_value.has_value());
  if (from_answer) LARKSPIRE_FUZZ_CHECK(*from_answer == *from_value);

  larkspire::fuzz::check_record_reader(
      input,
      [](std::string_view text) {
        return read_json_document(text, [](JsonTextIn& in) -> JsonResult<KdfParams> {
          KdfParams params;
          LARKSPIRE_TRY(deserialize_kdf_params(in, params));
          return params;
        });
      },
      [](const nlohmann::json& value) {
        auto record = KdfParams::from_json(value);
        // The dynamic writer's value reads back.
        if (record) {
          auto again = KdfParams::from_json(KdfParams::to_json(*record));
          LARKSPIRE_FUZZ_CHECK(again.has_value() && *again == *record);
        }
        return record;
      },
      [](const KdfParams& params) { return serialize_kdf_params(params); });
  return 0;
}
