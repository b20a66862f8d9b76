#include "support/email.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <vector>

namespace larkspire::testing {
namespace {

std::optional<std::u16string> to_utf16(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::u16string out(static_cast<std::size_t>(length), u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8(out.data(), length, nullptr, text.data(), static_cast<int32_t>(text.size()),
                &status);
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

std::string to_utf8(const UChar* text, int32_t length) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t needed = 0;
  u_strToUTF8(nullptr, 0, &needed, text, length, &status);
  std::string out(static_cast<std::size_t>(needed), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), needed, nullptr, text, length, &status);
  return out;
}

}  // namespace

std::optional<std::string> normalize_email(std::string_view text) {
  std::optional<std::u16string> wide = to_utf16(text);
  if (!wide) return std::nullopt;
  const UChar* s = reinterpret_cast<const UChar*>(wide->data());
  int32_t length = static_cast<int32_t>(wide->size());

  int32_t begin = 0;
  while (begin < length) {
    int32_t next = begin;
    UChar32 c;
    U16_NEXT(s, next, length, c);
    if (!u_isUWhiteSpace(c)) break;
    begin = next;
  }
  int32_t end = length;
  while (end > begin) {
    int32_t previous = end;
    UChar32 c;
    U16_PREV(s, begin, previous, c);
    if (!u_isUWhiteSpace(c)) break;
    end = previous;
  }

  UErrorCode status = U_ZERO_ERROR;
  int32_t needed = u_strToLower(nullptr, 0, s + begin, end - begin, "", &status);
  std::vector<UChar> lower(static_cast<std::size_t>(needed) + 1);
  status = U_ZERO_ERROR;
  u_strToLower(lower.data(), needed + 1, s + begin, end - begin, "", &status);
  if (U_FAILURE(status)) return std::nullopt;
  return to_utf8(lower.data(), needed);
}

}  // namespace larkspire::testing
