#include "support/scratch_folder.hpp"

#include <unistd.h>

#include "support/bench_check.hpp"

namespace larkspire::bench {

ScratchFolder::ScratchFolder(const std::string& prefix) {
  path_ = std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()));
  std::error_code error;
  std::filesystem::remove_all(path_, error);
  std::filesystem::create_directories(path_, error);
  require(!error, "cannot create the scratch folder " + path_.string());
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::fresh_file(const std::string& stem) {
  return file(stem + "-" + std::to_string(++handed_out_) + ".db");
}

void remove_database(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  std::filesystem::remove(path + "-journal", ignored);
}

}  // namespace larkspire::bench
