#pragma once
// The platform's random generator; one implementation per operating system.

#include <cstddef>
#include <cstdint>

namespace larkspire::core::detail {

// Fills n bytes or throws RandomFailure.
void os_random_bytes(std::uint8_t* out, std::size_t n);

}  // namespace larkspire::core::detail
