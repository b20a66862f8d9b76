#pragma once
// Writing code points and UTF-16 code units as UTF-8.

#include <string>

namespace larkspire::client {

// Surrogates and values above U+10FFFF become U+FFFD.
inline void append_utf8(std::string& out, char32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Pairs surrogates; an unpaired one becomes U+FFFD.
class Utf16Appender {
 public:
  explicit Utf16Appender(std::string& out) : out_(out) {}

  void add(char16_t unit) {
    if (lead_ != 0) {
      char16_t lead = lead_;
      lead_ = 0;
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        append_utf8(out_, 0x10000 + ((char32_t(lead) - 0xD800) << 10) + (unit - 0xDC00));
        return;
      }
      append_utf8(out_, 0xFFFD);  // and the unit is read afresh
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      lead_ = unit;
    } else {
      append_utf8(out_, unit);  // a lone trail surrogate becomes U+FFFD there
    }
  }

  // At the end of input: an open lead surrogate, or `dangling` input, is one more U+FFFD.
  void finish(bool dangling = false) {
    if (lead_ != 0 || dangling) append_utf8(out_, 0xFFFD);
    lead_ = 0;
  }

 private:
  std::string& out_;
  char16_t lead_ = 0;
};

}  // namespace larkspire::client
