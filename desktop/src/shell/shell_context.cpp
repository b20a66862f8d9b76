#include "larkspire/desktop/shell/shell_context.hpp"

namespace larkspire::desktop {

WebResource page_not_found(std::string_view policy) {
  return WebResource{404,
                     "text/plain; charset=utf-8",
                     "not found",
                     {{"Content-Security-Policy", std::string(policy)}}};
}

}  // namespace larkspire::desktop
