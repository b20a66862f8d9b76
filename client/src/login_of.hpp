#pragma once

#include <variant>

#include "larkspire/core/item.hpp"

namespace larkspire::client {

// The item's login data; null for the other kinds.
inline const core::LoginData* login_of(const core::Item& item) {
  return std::get_if<core::LoginData>(&item.data);
}

}  // namespace larkspire::client
