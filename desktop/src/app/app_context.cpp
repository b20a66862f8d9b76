#include "larkspire/desktop/app/app_context.hpp"

#include "larkspire/desktop/app/content_policy.hpp"
#include "larkspire/desktop/app/identity.hpp"
#include "larkspire/desktop/app/page_resource.hpp"
#include "larkspire/desktop/app/window_settings.hpp"

namespace larkspire::desktop::app {

AppContext generate_context(const AssetTable& assets) {
  AppContext context;
  context.identity = PageIdentity{kProductName, kVersion};
  context.main_window = kMainWindow;
  context.page_policy = page_policy_header(assets.script_hashes);
  context.serve_page = [&assets, policy = context.page_policy](std::string_view path) {
    return page_resource(assets, kMainWindow.page, policy, path);
  };
  context.icon_png = icon_png();
  return context;
}

}  // namespace larkspire::desktop::app
