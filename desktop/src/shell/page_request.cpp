#include "larkspire/desktop/shell/page_request.hpp"

#include <string>

#include "larkspire/core/json_value.hpp"
#include "larkspire/core/json_writer.hpp"
#include "larkspire/core/secret.hpp"

namespace larkspire::desktop {

void route_page_request(nlohmann::json& request, Responder responder, const PageIdentity& identity,
                        const CommandHandler& handler) {
  const nlohmann::json* kind =
      request.is_object() && request.contains("kind") ? &request["kind"] : nullptr;
  if (kind == nullptr || !kind->is_string()) {
    core::wipe_json_strings(request);
    responder.reject(kUnknownPageRequest);
    return;
  }
  if (*kind == "app_name" || *kind == "app_version") {
    std::string_view value = *kind == "app_name" ? identity.name : identity.version;
    std::string json;
    core::write_json_string(json, value);
    core::wipe_json_strings(request);
    responder.resolve(core::SecretString(json));
    return;
  }
  if (*kind != "invoke" || !request.contains("name") || !request["name"].is_string()) {
    core::wipe_json_strings(request);
    responder.reject(kUnknownPageRequest);
    return;
  }
  std::string name = request["name"].get<std::string>();
  nlohmann::json args = nlohmann::json::object();
  if (auto found = request.find("args"); found != request.end()) args = std::move(*found);
  core::wipe_json_strings(request);
  deliver_call(handler,
               CommandCall{std::move(name), WipedJson(std::move(args)), std::move(responder)});
}

}  // namespace larkspire::desktop
