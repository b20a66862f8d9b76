#pragma once
// The vault core's and the store's results as client results (kinds Core and Store).

#include "larkspire/client/client_error.hpp"
#include "larkspire/client/store_error.hpp"
#include "larkspire/core/core_error.hpp"

namespace larkspire::client {

template <typename T>
ClientResult<T> core_to_client(core::CoreResult<T>&& result) {
  if (!result) return core::fail(ClientError::from_core(std::move(result).error()));
  return std::move(*result);
}

template <typename T>
ClientResult<T> store_to_client(StoreResult<T>&& result) {
  if (!result) return core::fail(ClientError::from_store(std::move(result).error()));
  return std::move(*result);
}

}  // namespace larkspire::client
