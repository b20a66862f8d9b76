#pragma once
// The fixed settings the shell runs with, built once at start on the context-building thread.

#include <cstdint>
#include <span>
#include <string>

#include "larkspire/desktop/app/asset_table.hpp"
#include "larkspire/desktop/app/identity.hpp"
#include "larkspire/desktop/app/window_settings.hpp"

namespace larkspire::desktop::app {

struct AppContext {
  PackageInfo package;
  WindowSettings main_window;
  std::string configured_policy;
  std::string page_policy;  // the header sent with the page
  const AssetTable* assets = nullptr;
  std::span<const std::uint8_t> icon_png;  // empty: no icon
};

AppContext generate_context(const AssetTable& assets);

}  // namespace larkspire::desktop::app
