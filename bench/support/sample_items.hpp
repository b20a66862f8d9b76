#pragma once
// Items shaped like a team's real vault contents, the same for every run.

#include <cstddef>
#include <vector>

#include "larkspire/core/item.hpp"

namespace larkspire::bench {

// Item `index` of a vault: mostly logins, some Remote Desktop hosts, API keys and notes, with
// names in no particular order (a few of them not ASCII) and the members real items carry.
core::Item sample_item(std::size_t index);
std::vector<core::Item> sample_items(std::size_t count);

// A login whose JSON form is 1024 bytes: URLs, a one-time-code secret, custom fields, tags and
// a note.
core::Item kilobyte_item();

}  // namespace larkspire::bench
