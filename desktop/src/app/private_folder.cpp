#include "larkspire/desktop/app/private_folder.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace larkspire::desktop::app {
namespace fs = std::filesystem;

std::error_code make_private_folder(const fs::path& folder) {
  std::error_code error;
#ifdef _WIN32
  fs::create_directories(folder, error);
  return error;
#else
  const fs::path parent = folder.parent_path();
  if (!parent.empty()) fs::create_directories(parent, error);
  if (error) return error;
  if (::mkdir(folder.c_str(), 0700) == 0) return {};
  if (errno != EEXIST) return {errno, std::generic_category()};
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return {errno, std::generic_category()};
  if (!S_ISDIR(info.st_mode)) return std::make_error_code(std::errc::not_a_directory);
  // Made earlier with a looser mode (by an older version, say): ours, so tightened. A file
  // system without modes refuses; the folder is still usable.
  if ((info.st_mode & 077) != 0 && info.st_uid == ::geteuid()) {
    (void)::chmod(folder.c_str(), info.st_mode & 07700);
  }
  return {};
#endif
}

}  // namespace larkspire::desktop::app
