#include "larkspire/desktop/app/page_resource.hpp"

#include <optional>
#include <string>

namespace larkspire::desktop::app {

WebResource page_not_found(const AppContext& context) {
  return WebResource{404,
                     "text/plain; charset=utf-8",
                     "not found",
                     {{"Content-Security-Policy", context.page_policy}}};
}

WebResource page_resource(const AppContext& context, std::string_view path) {
  const std::string key =
      path.empty() || path == "/" ? "/" + std::string(context.main_window.page) : std::string(path);
  const AssetEntry* entry = context.assets != nullptr ? context.assets->find(key) : nullptr;
  std::optional<std::string> bytes;
  if (entry != nullptr) bytes = decompress(*entry);
  if (!bytes) return page_not_found(context);
  return WebResource{200,
                     std::string(content_type(key)),
                     std::move(*bytes),
                     {{"Content-Security-Policy", context.page_policy}}};
}

}  // namespace larkspire::desktop::app
