#include "larkspire/desktop/app/app_context.hpp"

#include "larkspire/desktop/app/content_policy.hpp"

namespace larkspire::desktop::app {

AppContext generate_context(const AssetTable& assets) {
  AppContext context;
  context.configured_policy = configured_policy();
  context.page_policy = page_policy_header(assets.script_hashes);
  context.assets = &assets;
  context.icon_png = icon_png();
  return context;
}

}  // namespace larkspire::desktop::app
