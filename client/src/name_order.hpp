#pragma once
// Case-insensitive name order for the lists answered to the page.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "larkspire/core/unicode.hpp"

namespace larkspire::client {

// Byte order of two already lower-cased names; char_traits<char> compares as unsigned char.
inline bool lowered_before(std::string_view a, std::string_view b) {
  return a.compare(b) < 0;
}

// Sorts entries (anything with a `name`) stably in by_name_ci order. Every name is lower-cased
// once, before the sort, not in the comparator.
template <typename Entry>
void sort_by_name_ci(std::vector<Entry>& entries) {
  struct Key {
    std::string lowered;
    std::size_t index;
  };
  std::vector<Key> keys;
  keys.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    keys.push_back({core::to_lower_unicode(entries[i].name), i});
  }
  std::stable_sort(keys.begin(), keys.end(),
                   [](const Key& a, const Key& b) { return lowered_before(a.lowered, b.lowered); });
  std::vector<Entry> sorted;
  sorted.reserve(entries.size());
  for (const Key& key : keys) sorted.push_back(std::move(entries[key.index]));
  entries = std::move(sorted);
}

}  // namespace larkspire::client
