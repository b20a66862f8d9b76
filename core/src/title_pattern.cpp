#include <string>

#include "larkspire/core/autotype.hpp"
#include "larkspire/core/unicode.hpp"

namespace larkspire::core {

bool title_matches(std::string_view pattern, std::string_view title) {
  const std::string p = to_lower_unicode(trim_unicode(pattern));
  const std::string t = to_lower_unicode(title);  // the title is not trimmed
  if (p.empty()) return false;

  const std::string_view pat = p;
  const std::string_view tit = t;
  std::size_t star = pat.find('*');
  if (star == std::string_view::npos) return tit.find(pat) != std::string_view::npos;

  // The first part anchors at the start, the last at the end, the middle ones leftmost in order.
  const std::string_view first = pat.substr(0, star);
  if (tit.substr(0, first.size()) != first) return false;
  std::size_t pos = first.size();
  std::size_t part_begin = star + 1;
  while ((star = pat.find('*', part_begin)) != std::string_view::npos) {
    const std::string_view middle = pat.substr(part_begin, star - part_begin);
    const std::size_t found = tit.find(middle, pos);
    if (found == std::string_view::npos) return false;
    pos = found + middle.size();
    part_begin = star + 1;
  }
  const std::string_view last = pat.substr(part_begin);
  return tit.size() >= pos + last.size() && tit.substr(tit.size() - last.size()) == last;
}

}  // namespace larkspire::core
