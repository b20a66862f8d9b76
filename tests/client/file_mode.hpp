#pragma once
// File modes as tests see them: a umask set for one test, and a path's permission bits.

#include <sys/stat.h>

#include <filesystem>

namespace larkspire::testing {

// Sets the process umask and puts the old one back when it goes.
class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : saved_(::umask(mask)) {}
  ~UmaskScope() { ::umask(saved_); }
  UmaskScope(const UmaskScope&) = delete;
  UmaskScope& operator=(const UmaskScope&) = delete;

 private:
  mode_t saved_;
};

// The permission bits of the path (links followed), or ~0 when it cannot be read.
inline mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.string().c_str(), &info) != 0) return static_cast<mode_t>(~0u);
  return info.st_mode & 07777;
}

}  // namespace larkspire::testing
