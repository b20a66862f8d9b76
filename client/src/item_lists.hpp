#pragma once
// The pieces of the item lists that the auto-type candidates share: one list entry from an
// opened item, and the order of names.

#include <string_view>

#include "larkspire/client/page_records.hpp"

namespace larkspire::client {

ItemSummary item_summary(const core::Uuid& vault_id, const core::Uuid& item_id, core::Item item);
// Full Unicode lower-casing, then byte order of the UTF-8 texts.
bool by_name_ci(std::string_view a, std::string_view b);

}  // namespace larkspire::client
