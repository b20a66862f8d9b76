#pragma once

#include <algorithm>
#include <cstddef>

#include "larkspire/core/secret.hpp"

namespace larkspire::client {

// Grows `text` without leaving copies of its earlier bytes in freed memory.
inline void append_wiping(core::SecretString& text, const char* data, std::size_t size) {
  if (text.size() + size > text.capacity()) {
    core::SecretString bigger;
    bigger.reserve(std::max(text.capacity() * 2, text.size() + size));
    bigger.append(text);
    text = std::move(bigger);
  }
  text.append(data, size);
}

}  // namespace larkspire::client
