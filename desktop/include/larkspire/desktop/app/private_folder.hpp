#pragma once
// Folders of the program's own that hold what others must not read: the data folder with the
// database, and the web view's data and cache.

#include <filesystem>
#include <system_error>

namespace larkspire::desktop::app {

// Creates the folder, and any missing folder above it with the usual mode. The folder itself is
// created 0700, or, when it exists already and is ours, loses its group and other permissions;
// the folders above are never changed. An existing path that is no folder is "Not a directory".
// On Windows the per-user folders are the user's own: the folder is only created.
std::error_code make_private_folder(const std::filesystem::path& folder);

}  // namespace larkspire::desktop::app
