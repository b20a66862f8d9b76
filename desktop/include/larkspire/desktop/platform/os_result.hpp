#pragma once
// The outcome of a system call: a value or an OsError.

#include "larkspire/core/result.hpp"
#include "larkspire/desktop/platform/os_error.hpp"

namespace larkspire::desktop::platform {

template <typename T>
using OsResult = core::Result<T, OsError>;

// The outcome of a call without a value.
using OsStatus = OsResult<core::Ok>;

}  // namespace larkspire::desktop::platform
