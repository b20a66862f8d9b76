#include "icon_file.hpp"

#include <fstream>
#include <iterator>
#include <string>

namespace larkspire::desktop::app {

std::optional<std::filesystem::path> write_icon_file(const std::filesystem::path& folder,
                                                     std::span<const std::uint8_t> png) {
  if (png.empty()) return std::nullopt;
  std::filesystem::path path = folder / "larkspire.png";
  {
    std::ifstream in(path, std::ios::binary);
    std::string present((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (present.size() == png.size() &&
        std::equal(png.begin(), png.end(), present.begin(),
                   [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); })) {
      return path;
    }
  }
  // Written beside and renamed, so that a reader never sees half an image.
  std::filesystem::path partial = folder / "larkspire.png.partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!out.flush()) return std::nullopt;
  }
  std::error_code error;
  std::filesystem::rename(partial, path, error);
  if (error) return std::nullopt;
  return path;
}

}  // namespace larkspire::desktop::app
