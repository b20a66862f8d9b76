#pragma once
// UTF-8 to UTF-16 and back. An invalid UTF-8 sequence becomes U+FFFD; an unpaired surrogate
// becomes U+FFFD on the way back.

#include <cstdint>
#include <string>
#include <string_view>

#include "larkspire/core/unicode.hpp"

namespace larkspire::desktop::platform {

// Calls emit(code_point) for each code point of the UTF-8 text.
template <typename Emit>
void for_each_code_point(std::string_view text, Emit&& emit) {
  constexpr char32_t kReplacement = 0xFFFD;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      emit(static_cast<char32_t>(lead));
      ++i;
      continue;
    }
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, cp = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, cp = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, cp = lead & 0x07, min = 0x10000;
    }
    std::size_t used = 1;
    bool valid = length != 0;
    for (; valid && used < length; ++used) {
      if (i + used >= n) {
        valid = false;
        break;
      }
      const auto next = static_cast<unsigned char>(text[i + used]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      cp = (cp << 6) | (next & 0x3F);
    }
    if (valid && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
    emit(valid ? cp : kReplacement);
    i += valid ? length : used;
  }
}

// Calls emit(unit) for each UTF-16 code unit of the UTF-8 text.
template <typename Emit>
void for_each_utf16_unit(std::string_view text, Emit&& emit) {
  for_each_code_point(text, [&](char32_t cp) {
    if (cp < 0x10000) {
      emit(static_cast<char16_t>(cp));
    } else {
      cp -= 0x10000;
      emit(static_cast<char16_t>(0xD800 + (cp >> 10)));
      emit(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
  });
}

inline std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for_each_utf16_unit(text, [&](char16_t unit) { out.push_back(unit); });
  return out;
}

// Appends the UTF-8 form of count UTF-16 units, the i-th read by unit(i); an unpaired surrogate
// becomes U+FFFD.
template <typename UnitAt>
void append_utf16_as_utf8(std::string& out, std::size_t count, UnitAt unit) {
  for (std::size_t i = 0; i < count; ++i) {
    const char32_t first = unit(i);
    if (first >= 0xD800 && first <= 0xDBFF && i + 1 < count) {
      const char32_t low = unit(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        core::append_utf8(out, 0x10000 + ((first - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    core::append_utf8(out, first);  // a lone surrogate becomes U+FFFD there
  }
}

inline std::string to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  append_utf16_as_utf8(out, text.size(), [&](std::size_t i) -> char32_t { return text[i]; });
  return out;
}

}  // namespace larkspire::desktop::platform
