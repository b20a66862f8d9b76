#pragma once
// A result's error sentence, or none on success: what tests compare.

#include <optional>
#include <string>

#include "larkspire/core/result.hpp"

namespace larkspire::testing {

template <typename T>
std::optional<std::string> error_of(const core::TextResult<T>& result) {
  if (result) return std::nullopt;
  return result.error();
}

}  // namespace larkspire::testing
