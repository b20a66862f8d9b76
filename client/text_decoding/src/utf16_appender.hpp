#pragma once
// UTF-16 code units written as UTF-8.

#include <string>

#include "larkspire/core/unicode.hpp"

namespace larkspire::client {

// Pairs surrogates; an unpaired one becomes U+FFFD.
class Utf16Appender {
 public:
  explicit Utf16Appender(std::string& out) : out_(out) {}

  void add(char16_t unit) {
    if (lead_ != 0) {
      char16_t lead = lead_;
      lead_ = 0;
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        core::append_utf8(out_, 0x10000 + ((char32_t(lead) - 0xD800) << 10) + (unit - 0xDC00));
        return;
      }
      core::append_utf8(out_, 0xFFFD);  // and the unit is read afresh
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      lead_ = unit;
    } else {
      core::append_utf8(out_, unit);  // a lone trail surrogate becomes U+FFFD there
    }
  }

  // At the end of input: an open lead surrogate, or `dangling` input, is one more U+FFFD.
  void finish(bool dangling = false) {
    if (lead_ != 0 || dangling) core::append_utf8(out_, 0xFFFD);
    lead_ = 0;
  }

 private:
  std::string& out_;
  char16_t lead_ = 0;
};

}  // namespace larkspire::client
