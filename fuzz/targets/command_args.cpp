// A command's argument object as the page sends it, through every argument decoder.

#include "larkspire/desktop/commands/command_args.hpp"

#include <cctype>
#include <nlohmann/json.hpp>

#include "fuzz_support.hpp"
#include "larkspire/core/item_json.hpp"
#include "larkspire/core/json_value.hpp"
#include "larkspire/core/unicode.hpp"

namespace {

using namespace larkspire;

template <typename T>
void check_failure(const core::TextResult<T>& result, std::string_view key) {
  if (result) return;
  const std::string& text = result.error();
  LARKSPIRE_FUZZ_CHECK(text.find("`" + std::string(key) + "`") != std::string::npos);
  LARKSPIRE_FUZZ_CHECK(core::is_well_formed_utf8(text));
}

void check_uuid(const nlohmann::json& args, const core::Uuid& id, std::string_view key) {
  std::string given = args.at(key).get<std::string>();
  for (char& c : given) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  LARKSPIRE_FUZZ_CHECK(id.to_string() == given);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Read as the shell reads a call's arguments.
  auto parsed = core::parse_json({reinterpret_cast<const char*>(data), size});
  if (!parsed) return 0;
  const nlohmann::json& args = *parsed;
  const desktop::CommandArgs decoder("save_item", args);

  auto text = decoder.text("name");
  check_failure(text, "name");
  if (text) LARKSPIRE_FUZZ_CHECK(std::string_view(*text) == args.at("name").get<std::string>());
  check_failure(decoder.optional_text("name"), "name");

  auto vault = decoder.uuid("vaultId");
  check_failure(vault, "vaultId");
  if (vault) check_uuid(args, *vault, "vaultId");
  auto item_id = decoder.optional_uuid("itemId");
  check_failure(item_id, "itemId");
  if (item_id && *item_id) check_uuid(args, **item_id, "itemId");

  auto item = decoder.item("item");
  check_failure(item, "item");
  if (item) {
    auto again = core::item_from_json(core::serialize_item(*item));
    LARKSPIRE_FUZZ_CHECK(again.has_value() && *again == *item);
  }

  auto flag = decoder.flag("hidden");
  check_failure(flag, "hidden");

  auto revision = decoder.optional_revision("baseRevision");
  check_failure(revision, "baseRevision");
  if (revision && *revision) {
    const nlohmann::json& given = args.at("baseRevision");
    LARKSPIRE_FUZZ_CHECK(given.is_number_integer() && given.get<std::int64_t>() == **revision);
  }
  return 0;
}
