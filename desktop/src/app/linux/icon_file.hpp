#pragma once
// The program's icon written as a file, for the tray indicator, which takes only a file or a
// theme name.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace larkspire::desktop::app {

// "{folder}/larkspire.png", written when it is missing or differs; none when it cannot be.
std::optional<std::filesystem::path> write_icon_file(const std::filesystem::path& folder,
                                                     std::span<const std::uint8_t> png);

}  // namespace larkspire::desktop::app
