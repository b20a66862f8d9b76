// The shell's page-side interface, the only place that knows it. The shell (or a test harness)
// defines it before this script runs:
//   window.larkspireHost = {
//     invoke(name, args) -> Promise   resolves with the command's JSON answer, rejects with its
//                                     error text
//     listen(event, handler) -> id    handler(payload) for each event; id or a Promise of it
//     unlisten(id)
//   }
const found = typeof window !== "undefined" ? window.larkspireHost : undefined;

/** True when the interface was present when the script loaded; fixed for the page's life. */
export const inShell = found != null;

export function hostInvoke(name, args) {
  try {
    return Promise.resolve(found.invoke(name, args));
  } catch (failure) {
    return Promise.reject(failure);
  }
}

/** Subscribes through the host; the returned function ends it, also before the host answered. */
export function hostListen(name, handler) {
  let ended = false;
  let id;
  let ready = false;
  Promise.resolve()
    .then(() => found.listen(name, (payload) => ended || handler(payload)))
    .then(
      (value) => {
        id = value;
        ready = true;
        if (ended) found.unlisten(id);
      },
      () => {},
    );
  return () => {
    if (ended) return;
    ended = true;
    if (ready) found.unlisten(id);
  };
}
