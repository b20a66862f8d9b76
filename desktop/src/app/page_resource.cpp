#include "larkspire/desktop/app/page_resource.hpp"

#include <optional>
#include <string>

#include "larkspire/desktop/shell/shell_context.hpp"

namespace larkspire::desktop::app {

WebResource page_resource(const AssetTable& assets, std::string_view main_page,
                          std::string_view policy, std::string_view path) {
  const std::string key =
      path.empty() || path == "/" ? "/" + std::string(main_page) : std::string(path);
  const AssetEntry* entry = assets.find(key);
  std::optional<std::string> bytes;
  if (entry != nullptr) bytes = decompress(*entry);
  if (!bytes) return page_not_found(policy);
  return WebResource{200,
                     std::string(content_type(key)),
                     std::move(*bytes),
                     {{"Content-Security-Policy", std::string(policy)}}};
}

}  // namespace larkspire::desktop::app
