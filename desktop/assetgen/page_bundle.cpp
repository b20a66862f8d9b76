#include "page_bundle.hpp"

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>

#include "larkspire/core/base64.hpp"

namespace larkspire::assetgen {
namespace fs = std::filesystem;

namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool is_script(std::string_view path) {
  return ends_with(path, ".js") || ends_with(path, ".mjs");
}

std::string lower_ascii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// The value of attribute `name` inside a start tag's text (between "<script" and ">"), or none.
std::optional<std::string> attribute(std::string_view tag, std::string_view name) {
  std::size_t at = 0;
  while (at < tag.size()) {
    while (at < tag.size() && (std::isspace(static_cast<unsigned char>(tag[at])) || tag[at] == '/'))
      ++at;
    std::size_t name_start = at;
    while (at < tag.size() && tag[at] != '=' && !std::isspace(static_cast<unsigned char>(tag[at])))
      ++at;
    std::string attr = lower_ascii(tag.substr(name_start, at - name_start));
    while (at < tag.size() && std::isspace(static_cast<unsigned char>(tag[at]))) ++at;
    std::string value;
    if (at < tag.size() && tag[at] == '=') {
      ++at;
      while (at < tag.size() && std::isspace(static_cast<unsigned char>(tag[at]))) ++at;
      if (at < tag.size() && (tag[at] == '"' || tag[at] == '\'')) {
        char quote = tag[at++];
        std::size_t end = tag.find(quote, at);
        if (end == std::string_view::npos) end = tag.size();
        value = std::string(tag.substr(at, end - at));
        at = end + 1;
      } else {
        std::size_t start = at;
        while (at < tag.size() && !std::isspace(static_cast<unsigned char>(tag[at]))) ++at;
        value = std::string(tag.substr(start, at - start));
      }
    }
    if (!attr.empty() && attr == name) return value;
    if (attr.empty() && at == name_start) ++at;
  }
  return std::nullopt;
}

// The end of a start tag that begins at `from`: the ">" outside quotes.
std::size_t tag_end(std::string_view html, std::size_t from) {
  char quote = 0;
  for (std::size_t i = from; i < html.size(); ++i) {
    char c = html[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void append_bytes(std::string& out, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::size_t column = 0;
  for (unsigned char byte : bytes) {
    out += "0x";
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
    out += ',';
    if (++column % 16 == 0) out += '\n';
  }
  if (bytes.empty()) out += "0";  // an array cannot be empty
}

}  // namespace

core::Result<std::vector<std::string>, std::string> script_sources(std::string_view html) {
  std::string lower = lower_ascii(html);
  std::vector<std::string> sources;
  std::size_t at = 0;
  while (true) {
    std::size_t comment = lower.find("<!--", at);
    std::size_t open = lower.find("<script", at);
    if (open == std::string::npos) break;
    if (comment != std::string::npos && comment < open) {
      std::size_t close = lower.find("-->", comment + 4);
      if (close == std::string::npos) break;
      at = close + 3;
      continue;
    }
    std::size_t after_name = open + 7;
    if (after_name < lower.size() && !std::isspace(static_cast<unsigned char>(lower[after_name])) &&
        lower[after_name] != '>' && lower[after_name] != '/') {
      at = after_name;  // another element, such as <scripts>
      continue;
    }
    std::size_t end = tag_end(html, after_name);
    if (end == std::string_view::npos)
      return core::fail(std::string("index.html: unclosed script tag"));
    auto src = attribute(html.substr(after_name, end - after_name), "src");
    std::size_t close = lower.find("</script", end + 1);
    std::string_view body =
        close == std::string::npos ? html.substr(end + 1) : html.substr(end + 1, close - end - 1);
    bool empty_body = std::all_of(body.begin(), body.end(), [](char c) {
      return std::isspace(static_cast<unsigned char>(c));
    });
    if (!src || src->empty() || !empty_body) {
      return core::fail(std::string("index.html has an inline script"));
    }
    sources.push_back(*src);
    at = close == std::string::npos ? lower.size() : close + 8;
  }
  return sources;
}

core::TextResult<PageBundle> check_page(std::vector<PageFile> files) {
  std::sort(files.begin(), files.end(),
            [](const PageFile& a, const PageFile& b) { return a.path < b.path; });
  const PageFile* index = nullptr;
  std::vector<const PageFile*> scripts;
  for (const PageFile& file : files) {
    if (file.path == "/index.html") index = &file;
    if (is_script(file.path)) scripts.push_back(&file);
  }
  if (index == nullptr) return core::fail(std::string("the page has no /index.html"));
  if (scripts.size() != 1) {
    return core::fail("the page must have exactly one script, it has " +
                      std::to_string(scripts.size()));
  }
  const PageFile& script = *scripts.front();
  if (script.path.rfind("/assets/", 0) != 0) {
    return core::fail("the page's script " + script.path + " is not under /assets/");
  }
  auto sources = LARKSPIRE_TRY(script_sources(index->bytes));
  if (sources.size() != 1 || sources[0] != script.path) {
    return core::fail("index.html must load " + script.path + " from exactly one script element");
  }
  PageBundle bundle;
  bundle.script_path = script.path;
  bundle.script_hash = script_hash_source(script.bytes);
  bundle.files = std::move(files);
  return bundle;
}

core::TextResult<PageBundle> read_page(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    return core::fail("the page folder " + folder.string() + " does not exist");
  }
  std::vector<PageFile> files;
  for (auto it = fs::recursive_directory_iterator(folder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file()) continue;
    std::string path = "/" + fs::relative(it->path(), folder).generic_string();
    files.push_back({std::move(path), read_file(it->path())});
  }
  if (error) return core::fail("cannot read " + folder.string() + ": " + error.message());
  return check_page(std::move(files));
}

std::string script_hash_source(std::string_view bytes) {
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return "'sha256-" + core::b64_encode(digest) + "'";
}

std::string compress(std::string_view bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  std::size_t out_size = out.size();
  BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                        bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                        &out_size, reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(out_size);
  return out;
}

std::string table_source(const PageBundle& bundle, std::string_view function) {
  std::string out =
      "// Generated from the page's build output; do not edit.\n"
      "#include \"larkspire/desktop/app/asset_table.hpp\"\n\n"
      "namespace larkspire::desktop::app {\nnamespace {\n\n";
  for (std::size_t i = 0; i < bundle.files.size(); ++i) {
    out += "// " + bundle.files[i].path + "\n";
    out += "const std::uint8_t kAsset" + std::to_string(i) + "[] = {\n";
    append_bytes(out, compress(bundle.files[i].bytes));
    out += "};\n\n";
  }
  out += "const AssetEntry kEntries[] = {\n";
  for (std::size_t i = 0; i < bundle.files.size(); ++i) {
    std::string name = "kAsset" + std::to_string(i);
    out += "    {\"" + bundle.files[i].path + "\", std::span<const std::uint8_t>(" + name + "), " +
           std::to_string(bundle.files[i].bytes.size()) + "},\n";
  }
  out += "};\n\nconst std::string_view kScriptHashes[] = {\"" + bundle.script_hash + "\"};\n\n";
  out += "}  // namespace\n\nconst AssetTable& ";
  out.append(function);
  out += "() {\n  static const AssetTable table{kEntries, kScriptHashes};\n  return table;\n}\n\n";
  out += "}  // namespace larkspire::desktop::app\n";
  return out;
}

std::string blob_source(std::string_view bytes, std::string_view function) {
  std::string out =
      "// Generated; do not edit.\n"
      "#include <cstdint>\n#include <span>\n\n"
      "namespace larkspire::desktop::app {\nnamespace {\nconst std::uint8_t kBytes[] = {\n";
  append_bytes(out, bytes);
  out += "};\n}  // namespace\n\nstd::span<const std::uint8_t> ";
  out.append(function);
  out += "() {\n  return std::span<const std::uint8_t>(kBytes, " + std::to_string(bytes.size()) +
         ");\n}\n\n}  // namespace larkspire::desktop::app\n";
  return out;
}

}  // namespace larkspire::assetgen
