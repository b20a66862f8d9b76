#pragma once
// Files, the temporary folder, environment values and random bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "larkspire/core/result.hpp"
#include "larkspire/desktop/platform/os_error.hpp"

namespace larkspire::desktop::platform::win32 {

// The user's temporary folder as GetTempPathW reports it (with its trailing backslash).
core::Result<std::string, OsError> temp_folder();

// Writes the bytes as a new file in one piece; an existing file of that name is not touched.
// A file left half-written is removed again.
std::optional<OsError> write_new_file(std::string_view path, std::span<const std::uint8_t> bytes);

std::optional<OsError> delete_file(std::string_view path);

// GetEnvironmentVariableW; none when the variable is not set.
std::optional<std::string> environment_value(std::string_view name);

// BCryptGenRandom from the system's preferred generator.
std::optional<OsError> random_bytes(std::span<std::uint8_t> out);

// A and B joined with one backslash between them.
std::string join_path(std::string_view a, std::string_view b);

}  // namespace larkspire::desktop::platform::win32
