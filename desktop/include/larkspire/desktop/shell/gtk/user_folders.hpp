#pragma once
// The per-user folders of a program on Linux, all named by its identifier.

#include <filesystem>
#include <string>
#include <string_view>

#include "larkspire/core/result.hpp"

namespace larkspire::desktop::gtk {

// $XDG_DATA_HOME (when absolute), else the home folder's .local/share, joined with the
// identifier; "unknown path" when there is no home folder.
core::TextResult<std::filesystem::path> user_data_folder(std::string_view identifier);
// The same under $XDG_CACHE_HOME or .cache.
core::TextResult<std::filesystem::path> user_cache_folder(std::string_view identifier);

// The program's private runtime folder: $XDG_RUNTIME_DIR joined with the identifier, or, when
// that is unset, "/tmp/{identifier}-{uid}". Made with mode 0700 when missing; an error when it
// exists but is not a directory of this user that only this user can enter.
core::TextResult<std::filesystem::path> private_runtime_folder(std::string_view identifier);

}  // namespace larkspire::desktop::gtk
