/*
 * Converts between UTF-8 and Windows wide strings through the shared UTF-16 routines, relying on
 * wchar_t being a 16-bit unit.
 */
#include "larkspire/desktop/platform/win32/wide_text.hpp"

#include <windows.h>

#include "larkspire/core/secret.hpp"
#include "larkspire/desktop/platform/utf16.hpp"

namespace larkspire::desktop::platform::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16 units");

std::wstring to_wide(std::string_view utf8) {
  std::wstring out;
  // UTF-8 never has fewer bytes than the UTF-16 units it makes, so this reserve avoids
  // reallocation.
  out.reserve(utf8.size());
  for_each_utf16_unit(utf8, [&](char16_t unit) { out.push_back(static_cast<wchar_t>(unit)); });
  return out;
}

std::string to_utf8(std::wstring_view utf16) {
  return platform::to_utf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(utf16.data()), utf16.size()));
}

void wipe_wide(std::wstring& text) {
  // Grown to full capacity first so bytes past the current length, left over from earlier
  // contents, are wiped too.
  text.resize(text.capacity());
  core::wipe_bytes(text.data(), text.size() * sizeof(wchar_t));
  text.clear();
}

}  // namespace larkspire::desktop::platform::win32
