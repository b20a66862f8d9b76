#pragma once
// The per-user data folder: the roaming application-data known folder joined with the
// application identifier; and the web view's, in the local application-data known folder.

#include <string>
#include <string_view>

#include "larkspire/core/result.hpp"
#include "larkspire/desktop/platform/os_error.hpp"

namespace larkspire::desktop::shell::win32 {

// SHGetKnownFolderPath(FOLDERID_RoamingAppData) joined with the identifier; "unknown path" when
// the known folder cannot be determined.
core::Result<std::string, std::string> roaming_data_folder(std::string_view identifier);

// The same of FOLDERID_LocalAppData: where the web view keeps its browser data.
core::Result<std::string, std::string> local_data_folder(std::string_view identifier);

// Creates the folder and every missing parent; one that exists already is no failure.
core::Result<core::Ok, platform::OsError> create_folder_tree(std::string_view path);

}  // namespace larkspire::desktop::shell::win32
