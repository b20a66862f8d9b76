/*
 * Renders a JSON error as its message, adding the line and column when a position is known.
 */
#include "larkspire/core/json_error.hpp"

namespace larkspire::core {

std::string JsonError::text() const {
  if (!position) return message;
  return message + " at line " + std::to_string(position->line) + " column " +
         std::to_string(position->column);
}

}  // namespace larkspire::core
