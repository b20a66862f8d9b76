#include "larkspire/desktop/shell/gtk/user_folders.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include "errno_text.hpp"

namespace larkspire::desktop::gtk {
namespace fs = std::filesystem;

namespace {

// An environment variable holding an absolute path, or none.
std::optional<fs::path> absolute_from_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

std::optional<fs::path> home_folder() {
  if (auto home = absolute_from_env("HOME")) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return fs::path(found->pw_dir);
  }
  return std::nullopt;
}

core::TextResult<std::filesystem::path> xdg_folder(const char* variable,
                                                   const char* fallback_under_home,
                                                   std::string_view identifier) {
  std::optional<fs::path> base = absolute_from_env(variable);
  if (!base) {
    auto home = home_folder();
    if (!home) return core::fail(std::string("unknown path"));
    base = *home / fallback_under_home;
  }
  return *base / std::string(identifier);
}

}  // namespace

core::TextResult<std::filesystem::path> user_data_folder(std::string_view identifier) {
  return xdg_folder("XDG_DATA_HOME", ".local/share", identifier);
}

core::TextResult<std::filesystem::path> user_cache_folder(std::string_view identifier) {
  return xdg_folder("XDG_CACHE_HOME", ".cache", identifier);
}

core::TextResult<std::filesystem::path> private_runtime_folder(std::string_view identifier) {
  fs::path folder;
  if (auto runtime = absolute_from_env("XDG_RUNTIME_DIR")) {
    folder = *runtime / std::string(identifier);
  } else {
    folder = "/tmp/" + std::string(identifier) + "-" + std::to_string(getuid());
  }
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return core::fail("cannot create " + folder.string() + ": " + errno_text(errno));
  }
  // Someone else may have made the folder first (in /tmp anyone can): it must be ours alone.
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0) {
    return core::fail("cannot read " + folder.string() + ": " + errno_text(errno));
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
    return core::fail(folder.string() + " is not a private folder of this user");
  }
  return folder;
}

}  // namespace larkspire::desktop::gtk
