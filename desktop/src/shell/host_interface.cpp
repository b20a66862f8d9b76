#include "larkspire/desktop/shell/host_interface.hpp"

namespace larkspire::desktop {
namespace {

constexpr std::string_view kScriptStart = R"js((() => {
  "use strict";
)js";

constexpr std::string_view kInterface = R"js(
  const listeners = new Map();
  let nextId = 1;

  const host = Object.freeze({
    invoke(name, args) {
      return request({ kind: "invoke", name: String(name), args: args === undefined ? {} : args });
    },
    listen(event, handler) {
      const id = nextId++;
      listeners.set(id, { event: String(event), handler });
      return id;
    },
    unlisten(id) {
      listeners.delete(id);
    },
    name() {
      return request({ kind: "app_name" });
    },
    version() {
      return request({ kind: "app_version" });
    },
  });

  const dispatch = (event, payload) => {
    for (const listener of [...listeners.values()]) {
      if (listener.event !== event) continue;
      try {
        listener.handler(payload);
      } catch (failure) {
        setTimeout(() => {
          throw failure;
        });
      }
    }
  };
  const deliver = (event, payloadText) => dispatch(event, JSON.parse(payloadText));

  Object.defineProperty(window, "larkspireHost", { value: host, enumerable: true });
  Object.defineProperty(window, "__larkspireDeliver", { value: deliver });
})();
)js";

}  // namespace

std::string host_script(std::string_view transport) {
  std::string script(kScriptStart);
  script.append(transport);
  script.append(kInterface);
  return script;
}

}  // namespace larkspire::desktop
