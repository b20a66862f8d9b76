#pragma once
// The page's files inside the program: brotli-compressed bytes by exact path ("/index.html",
// "/assets/..."), and the hashes of the page's script for the content-security policy. Tables
// are generated at build time from the page's build output.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace larkspire::desktop::app {

struct AssetEntry {
  std::string_view path;
  std::span<const std::uint8_t> compressed;
  std::size_t size = 0;  // after decompression
};

struct AssetTable {
  std::span<const AssetEntry> entries;  // sorted by path
  // Content-security sources for the scripts, e.g. "'sha256-...'"; the page itself holds no
  // inline script or style, so it has no hashes of its own.
  std::span<const std::string_view> script_hashes;

  // The entry with exactly this path, or null.
  const AssetEntry* find(std::string_view path) const;
};

// The entry's original bytes; none when the stored bytes do not decompress to its size.
std::optional<std::string> decompress(const AssetEntry& entry);

// The content type served for a path, by its extension.
std::string_view content_type(std::string_view path);

// The shipped page, generated from the page's build output.
const AssetTable& page_assets();

// The program's icon: PNG bytes.
std::span<const std::uint8_t> icon_png();

}  // namespace larkspire::desktop::app
