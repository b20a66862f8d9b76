// The embedded page: the generator's checks on a page's build output, and the table built into
// the program against the files it was built from.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/temp_folder.hpp"
#include "larkspire/desktop/app/app_context.hpp"
#include "larkspire/desktop/app/asset_table.hpp"
#include "larkspire/desktop/app/content_policy.hpp"
#include "page_bundle.hpp"

namespace larkspire::desktop {
namespace {

using assetgen::PageFile;

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

constexpr const char* kScriptTag =
    R"(<script type="module" crossorigin src="/assets/index-AbCd1234.js"></script>)";

std::vector<PageFile> page_with(std::string head, std::vector<PageFile> extra = {}) {
  std::vector<PageFile> files = {
      {"/index.html", "<!doctype html><html><head>" + head +
                          R"(<link rel="stylesheet" href="/assets/index-x.css"></head>)"
                          R"(<body><div id="root"></div></body></html>)"},
      {"/assets/index-AbCd1234.js", "console.log('page');"},
      {"/assets/index-x.css", "body{}"},
  };
  files.insert(files.end(), extra.begin(), extra.end());
  return files;
}

TEST(PageGenerator, TakesAPageWithOneScriptFile) {
  for (std::string head :
       {std::string(kScriptTag), std::string("<!-- <script>old()</script> -->") + kScriptTag,
        std::string("<SCRIPT src='/assets/index-AbCd1234.js' type=module>"
                    "  \n</SCRIPT>")}) {
    SCOPED_TRACE(head);
    auto bundle = assetgen::check_page(page_with(head));
    ASSERT_TRUE(bundle) << bundle.error();
    EXPECT_EQ(bundle->script_path, "/assets/index-AbCd1234.js");
    EXPECT_EQ(bundle->script_hash, assetgen::script_hash_source("console.log('page');"));
  }
}

TEST(PageGenerator, RefusesInlineScriptsAndAnyButOneScript) {
  struct Case {
    const char* name;
    std::vector<PageFile> files;
    std::string error;
  };
  std::vector<Case> cases = {
      {"inline script", page_with(std::string(kScriptTag) + "<script>alert(1)</script>"),
       "index.html has an inline script"},
      {"script with a body",
       page_with(R"(<script type="module" src="/assets/index-AbCd1234.js">go()</script>)"),
       "index.html has an inline script"},
      {"inline module before the file", page_with("<script type=module>import('x')</script>"),
       "index.html has an inline script"},
      {"two script files", page_with(kScriptTag, {{"/assets/chunk-1.js", "x"}}),
       "the page must have exactly one script, it has 2"},
      {"no script file",
       {{"/index.html", "<html></html>"}, {"/assets/index.css", "body{}"}},
       "the page must have exactly one script, it has 0"},
      {"two script elements", page_with(std::string(kScriptTag) + kScriptTag),
       "index.html must load /assets/index-AbCd1234.js from exactly one script element"},
      {"script element for another file",
       page_with(R"(<script type="module" src="/assets/other.js"></script>)"),
       "index.html must load /assets/index-AbCd1234.js from exactly one script element"},
      {"script outside assets",
       {{"/index.html", R"(<script src="/main.js"></script>)"}, {"/main.js", "x"}},
       "the page's script /main.js is not under /assets/"},
      {"no index.html", {{"/assets/index.js", "x"}}, "the page has no /index.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bundle = assetgen::check_page(c.files);
    ASSERT_FALSE(bundle);
    EXPECT_EQ(bundle.error(), c.error);
  }
}

TEST(PageGenerator, ReadsAFolderAndRefusesAMissingOne) {
  testing::TempFolder temp("larkspire-page");
  std::filesystem::path folder = temp.path() / "dist";
  std::filesystem::create_directories(folder / "assets");
  for (const PageFile& file : page_with(kScriptTag)) {
    std::ofstream(folder / file.path.substr(1), std::ios::binary) << file.bytes;
  }
  auto bundle = assetgen::read_page(folder);
  ASSERT_TRUE(bundle) << bundle.error();
  ASSERT_EQ(bundle->files.size(), 3u);
  EXPECT_EQ(bundle->files[0].path, "/assets/index-AbCd1234.js");  // sorted by path
  EXPECT_EQ(bundle->files[2].path, "/index.html");
  std::filesystem::remove_all(folder);
  EXPECT_FALSE(assetgen::read_page(folder));
}

TEST(EmbeddedPage, EveryEntryDecompressesToTheBuiltFile) {
  const app::AssetTable& table = app::page_assets();
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(LARKSPIRE_PAGE_DIR)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    std::string key =
        "/" + std::filesystem::relative(entry.path(), LARKSPIRE_PAGE_DIR).generic_string();
    SCOPED_TRACE(key);
    const app::AssetEntry* asset = table.find(key);
    ASSERT_NE(asset, nullptr);
    EXPECT_LT(asset->compressed.size(), asset->size);
    EXPECT_EQ(app::decompress(*asset), file_bytes(entry.path()));
  }
  EXPECT_EQ(table.entries.size(), files);
  ASSERT_NE(table.find("/index.html"), nullptr);
  // Lookup is by the exact key.
  EXPECT_EQ(table.find("index.html"), nullptr);
  EXPECT_EQ(table.find("/INDEX.HTML"), nullptr);
  EXPECT_EQ(table.find("/index.html/"), nullptr);
}

TEST(EmbeddedPage, PolicyHashIsTheScriptsDigest) {
  const app::AssetTable& table = app::page_assets();
  std::vector<const app::AssetEntry*> scripts;
  for (const app::AssetEntry& entry : table.entries) {
    if (entry.path.size() > 3 && entry.path.substr(entry.path.size() - 3) == ".js") {
      scripts.push_back(&entry);
    }
  }
  ASSERT_EQ(scripts.size(), 1u);
  auto script = app::decompress(*scripts[0]);
  ASSERT_TRUE(script);
  ASSERT_EQ(table.script_hashes.size(), 1u);
  EXPECT_EQ(table.script_hashes[0], assetgen::script_hash_source(*script));
  EXPECT_EQ(app::page_policy_header(table.script_hashes),
            "default-src 'self'; style-src 'self' 'unsafe-inline'; connect-src ipc: "
            "ipc://localhost; script-src 'self' " +
                std::string(table.script_hashes[0]));
}

TEST(EmbeddedPage, DamagedBytesDoNotDecompress) {
  const app::AssetEntry& entry = *app::page_assets().find("/index.html");
  std::vector<std::uint8_t> damaged(entry.compressed.begin(), entry.compressed.end());
  damaged.resize(damaged.size() / 2);
  EXPECT_FALSE(app::decompress({entry.path, damaged, entry.size}));
  // A stored size that does not match is refused too.
  EXPECT_FALSE(app::decompress({entry.path, entry.compressed, entry.size + 1}));
}

TEST(EmbeddedPage, ServedDecompressedWithItsTypeAndThePolicy) {
  const app::AssetTable& table = app::page_assets();
  const AppContext context = app::generate_context(table);
  const std::string page = *app::decompress(*table.find("/index.html"));
  struct Case {
    std::string path;
    int status;
    std::string content_type;
    std::optional<std::string> body;  // none: the table's bytes for the path
  };
  std::vector<Case> cases = {
      {"/index.html", 200, "text/html; charset=utf-8", page},
      {"/", 200, "text/html; charset=utf-8", page},
      {"", 200, "text/html; charset=utf-8", page},
      {"/index.html/", 404, "text/plain; charset=utf-8", "not found"},
      {"/assets/none.js", 404, "text/plain; charset=utf-8", "not found"},
  };
  for (const app::AssetEntry& entry : table.entries) {
    cases.push_back(
        {std::string(entry.path), 200, std::string(app::content_type(entry.path)), std::nullopt});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const WebResource served = context.serve_page(c.path);
    EXPECT_EQ(served.status, c.status);
    EXPECT_EQ(served.content_type, c.content_type);
    EXPECT_EQ(served.body, c.body ? *c.body : *app::decompress(*table.find(c.path)));
    ASSERT_EQ(served.headers.size(), 1u);
    EXPECT_EQ(served.headers[0].first, "Content-Security-Policy");
    EXPECT_EQ(served.headers[0].second, app::page_policy_header(table.script_hashes));
  }

  // An entry whose bytes are damaged is not served.
  const app::AssetEntry& index = *table.find("/index.html");
  const std::vector<std::uint8_t> damaged(index.compressed.begin(),
                                          index.compressed.begin() + index.compressed.size() / 2);
  const app::AssetEntry broken[] = {{index.path, damaged, index.size}};
  const app::AssetTable broken_table{broken, table.script_hashes};
  EXPECT_EQ(app::generate_context(broken_table).serve_page("/").status, 404);
}

TEST(EmbeddedPage, ContentTypesByExtension) {
  EXPECT_EQ(app::content_type("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(app::content_type("/assets/index-a.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(app::content_type("/assets/index-a.css"), "text/css; charset=utf-8");
  EXPECT_EQ(app::content_type("/assets/blob"), "application/octet-stream");
}

}  // namespace
}  // namespace larkspire::desktop
