#pragma once
// The program's fixed identity: identifier, product name and version, and the package record
// the shell answers to the page's name and version queries.

#include <string_view>

namespace larkspire::desktop::app {

// Names the per-user data folder, the private runtime folder and the single-instance objects.
inline constexpr std::string_view kIdentifier = "com.larkspire.desktop";
inline constexpr std::string_view kProductName = "Larkspire";
inline constexpr std::string_view kVersion = "0.1.0";

struct PackageInfo {
  std::string_view name = kProductName;
  std::string_view version = kVersion;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name = "larkspire-desktop";
};

// The database file inside the data folder.
inline constexpr std::string_view kDatabaseFile = "larkspire.db";

}  // namespace larkspire::desktop::app
