// window.chrome.webview as the WebView2 SDK documents it for the page, in the main frame only:
// postMessage(value) sends JSON.stringify(value) to the host (a value JSON cannot hold throws),
// and "message" events carry each JSON text the host posts, parsed, as their `data`, to the
// document that was current when it was posted. The document's visibility follows the host's
// IsVisible (set_visible), as a hidden WebView2 sets it.
//
// Runs in the page before any of its scripts, with `relay(kind, payload)`: the binding to the
// driver. It answers the "document" call with {visible}.
export function installWebView() {
  if (window.top !== window) return;
  const relay = window.__relayWebView;
  const token = `${Date.now()}-${Math.random()}`;
  const channel = new EventTarget();
  let hidden = false;

  const webview = {
    postMessage(message) {
      const json = JSON.stringify(message);
      if (json === undefined) throw new TypeError("the message is not JSON");
      relay("message", json);
    },
    addEventListener: channel.addEventListener.bind(channel),
    removeEventListener: channel.removeEventListener.bind(channel),
  };
  if (typeof window.chrome !== "object" || window.chrome === null) {
    Object.defineProperty(window, "chrome", { value: {}, configurable: true });
  }
  Object.defineProperty(window.chrome, "webview", { value: Object.freeze(webview) });

  Object.defineProperty(Document.prototype, "visibilityState", {
    configurable: true,
    get: () => (hidden ? "hidden" : "visible"),
  });
  Object.defineProperty(Document.prototype, "hidden", { configurable: true, get: () => hidden });
  const showAs = (visible) => {
    if (hidden === !visible) return;
    hidden = !visible;
    document.dispatchEvent(new Event("visibilitychange"));
  };

  // The driver's side: deliveries name the document they are for.
  Object.defineProperty(window, "__relayDeliver", {
    value(forDocument, json) {
      if (forDocument !== token) return false;
      channel.dispatchEvent(new MessageEvent("message", { data: JSON.parse(json) }));
      return true;
    },
  });
  Object.defineProperty(window, "__relayVisible", {
    value(forDocument, visible) {
      if (forDocument === token) showAs(visible);
    },
  });
  relay("document", token).then((state) => showAs(state.visible));
}
