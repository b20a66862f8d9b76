#pragma once
// UTF-8 text and the UTF-16 of the wide-character Windows calls.

#include <string>
#include <string_view>

namespace larkspire::desktop::platform::win32 {

// Ill-formed UTF-8 becomes U+FFFD.
std::wstring to_wide(std::string_view utf8);

// Each unpaired surrogate becomes U+FFFD.
std::string to_utf8(std::wstring_view utf16);

// Overwrites every unit of the buffer with zeros, then empties the string.
void wipe_wide(std::wstring& text);

// Wipes the string when it goes out of scope (passwords and their UTF-16 copies).
class WipedWide {
 public:
  explicit WipedWide(std::wstring& text) : text_(text) {}
  ~WipedWide() { wipe_wide(text_); }
  WipedWide(const WipedWide&) = delete;
  WipedWide& operator=(const WipedWide&) = delete;

 private:
  std::wstring& text_;
};

}  // namespace larkspire::desktop::platform::win32
