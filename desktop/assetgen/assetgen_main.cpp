// larkspire-assetgen page DIR OUT FUNCTION: the page's build output as an embedded asset table.
// larkspire-assetgen blob FILE OUT FUNCTION: one file's bytes as they are.
// Fails, writing nothing, when the page does not pass its checks.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "page_bundle.hpp"

namespace {

bool write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: larkspire-assetgen page|blob INPUT OUT FUNCTION\n");
    return 2;
  }
  std::string mode = argv[1];
  std::string source;
  if (mode == "page") {
    auto bundle = larkspire::assetgen::read_page(argv[2]);
    if (!bundle) {
      std::fprintf(stderr, "larkspire-assetgen: %s\n", bundle.error().c_str());
      return 1;
    }
    source = larkspire::assetgen::table_source(*bundle, argv[4]);
  } else if (mode == "blob") {
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "larkspire-assetgen: cannot read %s\n", argv[2]);
      return 1;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    source = larkspire::assetgen::blob_source(bytes.str(), argv[4]);
  } else {
    std::fprintf(stderr, "larkspire-assetgen: unknown mode %s\n", argv[1]);
    return 2;
  }
  if (!write_file(argv[3], source)) {
    std::fprintf(stderr, "larkspire-assetgen: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
