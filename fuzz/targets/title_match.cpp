// Window-title patterns against window titles, checked against a plain restatement of the
// matching rule over the same lower-cased texts.

#include <string>

#include "fuzz_support.hpp"
#include "larkspire/core/autotype.hpp"
#include "larkspire/core/unicode.hpp"

namespace {

bool reference_matches(std::string_view pattern, std::string_view title) {
  using namespace larkspire::core;
  const std::string p = to_lower_unicode(trim_unicode(pattern));
  const std::string t = to_lower_unicode(title);
  if (p.empty()) return false;
  std::size_t star = p.find('*');
  if (star == std::string::npos) return t.find(p) != std::string::npos;
  const std::string_view first = std::string_view(p).substr(0, star);
  if (!std::string_view(t).starts_with(first)) return false;
  std::size_t pos = first.size();
  for (;;) {
    const std::size_t next = p.find('*', star + 1);
    const std::string_view part = std::string_view(p).substr(
        star + 1, next == std::string::npos ? std::string::npos : next - star - 1);
    if (next == std::string::npos) {
      return t.size() >= pos + part.size() && std::string_view(t).ends_with(part);
    }
    const std::size_t found = t.find(part, pos);
    if (found == std::string::npos) return false;
    pos = found + part.size();
    star = next;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  larkspire::fuzz::FuzzInput input(data, size);
  const std::string_view pattern = input.line();
  const std::string_view title = input.rest();
  const bool matches = larkspire::core::title_matches(pattern, title);
  LARKSPIRE_FUZZ_CHECK(matches == reference_matches(pattern, title));
  return 0;
}
