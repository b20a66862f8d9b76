#pragma once
// A refused request: the status and the text answered as {"error": "..."}.

#include <string>
#include <utility>

#include "larkspire/core/result.hpp"

namespace larkspire::testing {

struct ApiError {
  int status = 400;
  std::string message;
};

template <typename T>
using ApiResult = core::Result<T, ApiError>;

inline core::Unexpected<ApiError> refuse(int status, std::string message) {
  return core::fail(ApiError{status, std::move(message)});
}
inline core::Unexpected<ApiError> bad_request(std::string message) {
  return refuse(400, std::move(message));
}

}  // namespace larkspire::testing
