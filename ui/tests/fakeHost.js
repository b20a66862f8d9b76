// A stand-in for the shell's page-side interface. Tests set command answers per test:
//   host.answer("status", { unlocked: false })      a fixed answer
//   host.answer("login", (args) => ...)             computed; throw or reject to fail
//   host.fail("sync", "network error: down")        rejects with the text
// host.calls lists every invoke as [name, args]; host.emit(event, payload) fires an event.
export function installFakeHost() {
  const handlers = new Map();
  const listeners = new Map();
  let nextId = 1;
  const host = {
    calls: [],
    invoke(name, args) {
      host.calls.push([name, args]);
      if (!handlers.has(name)) return Promise.reject(`Command ${name} not found`);
      try {
        return Promise.resolve(handlers.get(name)(args));
      } catch (failure) {
        return Promise.reject(failure);
      }
    },
    listen(event, handler) {
      const id = nextId++;
      listeners.set(id, { event, handler });
      return Promise.resolve(id);
    },
    unlisten(id) {
      listeners.delete(id);
    },
    answer(name, value) {
      handlers.set(name, typeof value === "function" ? value : () => value);
    },
    fail(name, text) {
      handlers.set(name, () => Promise.reject(text));
    },
    emit(event, payload) {
      for (const entry of [...listeners.values()]) {
        if (entry.event === event) entry.handler(payload);
      }
    },
    listenerCount(event) {
      return [...listeners.values()].filter((entry) => entry.event === event).length;
    },
    callsOf(name) {
      return host.calls.filter(([called]) => called === name).map(([, args]) => args);
    },
    reset() {
      handlers.clear();
      listeners.clear();
      host.calls.length = 0;
    },
  };
  window.larkspireHost = host;
  return host;
}

export function fakeHost() {
  return window.larkspireHost;
}
