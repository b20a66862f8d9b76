#pragma once
// The tests' scratch folder, on Linux and under Windows alike: a fresh folder under the system's
// temporary folder, its owner's alone, removed with everything in it when let go (kept when
// LARKSPIRE_KEEP_TEST_FOLDERS is set, to look into). Its name is short (prefix, process, count),
// so that a socket's path inside it stays within the 107 bytes a Unix socket has.

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace larkspire::testing {

class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix) {
    static std::atomic<unsigned> made{0};
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    // A name left by an earlier run of the same process number is passed over.
    for (int tries = 0; tries < 1000; ++tries) {
      path_ = base / (prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
      if (std::filesystem::create_directory(path_, error)) {
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, error);
        return;
      }
      if (error) return;
    }
  }
  ~TempFolder() {
    if (std::getenv("LARKSPIRE_KEEP_TEST_FOLDERS") != nullptr) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace larkspire::testing
