/*
 * find_name returns the first index holding a name, or RecordFields::npos; find_member returns an
 * object's member by name, or nullptr for a non-object or an absent name.
 */
#include "larkspire/core/json_record.hpp"

namespace larkspire::core {

std::size_t find_name(std::span<const std::string_view> names, std::string_view name) {
  for (std::size_t index = 0; index < names.size(); ++index) {
    if (names[index] == name) return index;
  }
  return RecordFields::npos;
}

const nlohmann::json* find_member(const nlohmann::json& value, std::string_view name) {
  if (!value.is_object()) return nullptr;
  auto found = value.find(name);
  return found == value.end() ? nullptr : &*found;
}

}  // namespace larkspire::core
