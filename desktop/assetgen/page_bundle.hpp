#pragma once
// The build-time side of the embedded page: reading the page's build output, checking that it
// has exactly one script and no inline script, compressing it and writing the table's C++ source.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "larkspire/core/result.hpp"

namespace larkspire::assetgen {

struct PageFile {
  std::string path;  // "/" + the path inside the output folder, "/" between names
  std::string bytes;
};

struct PageBundle {
  std::vector<PageFile> files;  // sorted by path
  std::string script_path;
  std::string script_hash;  // "'sha256-{Base64}'"
};

// Every regular file below folder, checked: "/index.html" present, exactly one script (.js or
// .mjs) and it under "/assets/", and index.html loading that script from one script element
// and holding no inline script.
core::TextResult<PageBundle> read_page(const std::filesystem::path& folder);
// The same checks on files already read.
core::TextResult<PageBundle> check_page(std::vector<PageFile> files);

// The paths of the scripts index.html loads, in order; an error for an inline script.
core::Result<std::vector<std::string>, std::string> script_sources(std::string_view html);

// "'sha256-{Base64 of the SHA-256 digest}'"
std::string script_hash_source(std::string_view bytes);

// Brotli at its best quality.
std::string compress(std::string_view bytes);

// A C++ source defining `const AssetTable& {function}()` in larkspire::desktop::app.
std::string table_source(const PageBundle& bundle, std::string_view function);
// A C++ source defining `std::span<const std::uint8_t> {function}()` over the bytes as they are.
std::string blob_source(std::string_view bytes, std::string_view function);

}  // namespace larkspire::assetgen
