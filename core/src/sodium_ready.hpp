#pragma once
// libsodium picks its fastest implementations in sodium_init; call before any primitive.

namespace larkspire::core::detail {

void ensure_sodium();

}  // namespace larkspire::core::detail
