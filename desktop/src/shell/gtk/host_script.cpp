#include "larkspire/desktop/shell/gtk/host_script.hpp"

namespace larkspire::desktop::gtk {

const char* const kHostScript = R"js((() => {
  "use strict";
  const channel = window.webkit.messageHandlers.larkspire;
  const post = channel.postMessage.bind(channel);
  const listeners = new Map();
  let nextId = 1;

  const request = (message) => {
    let sent;
    try {
      sent = post(message);
    } catch (failure) {
      return Promise.reject(String(failure));
    }
    return sent.then((reply) => (reply.ok ? reply.value : Promise.reject(reply.error)));
  };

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

  const deliver = (event, payloadText) => {
    const payload = JSON.parse(payloadText);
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

  Object.defineProperty(window, "larkspireHost", { value: host, enumerable: true });
  Object.defineProperty(window, "__larkspireDeliver", { value: deliver });
})();
)js";

const char* const kDeliverEventBody =
    "const deliver = window.__larkspireDeliver;\n"
    "if (typeof deliver === \"function\") deliver(event, payload);\n";

}  // namespace larkspire::desktop::gtk
