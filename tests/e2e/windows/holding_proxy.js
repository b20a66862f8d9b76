// A loopback TCP proxy in front of the dev server whose answers can be held back: while held,
// what the server sends is kept, and it all goes on, in order, when let go. A slow server, for
// commands that stay in flight.
import { createConnection, createServer } from "node:net";

export class HoldingProxy {
  url = null;
  #server;
  #held = false;
  #waiting = []; // sends kept while held
  #sockets = new Set();

  async start(target) {
    const { hostname, port } = new URL(target);
    this.#server = createServer((client) => {
      const upstream = createConnection({ host: hostname, port: Number(port) });
      for (const socket of [client, upstream]) {
        this.#sockets.add(socket);
        socket.on("close", () => this.#sockets.delete(socket));
        socket.on("error", () => {});
      }
      client.on("data", (bytes) => upstream.write(bytes));
      upstream.on("data", (bytes) => this.#toClient(() => client.write(bytes)));
      client.on("end", () => upstream.end());
      upstream.on("end", () => this.#toClient(() => client.end()));
    });
    await new Promise((resolve) => this.#server.listen(0, "127.0.0.1", resolve));
    this.url = `http://127.0.0.1:${this.#server.address().port}`;
  }

  #toClient(send) {
    if (this.#held) this.#waiting.push(send);
    else send();
  }

  hold() {
    this.#held = true;
  }

  letGo() {
    this.#held = false;
    for (const send of this.#waiting.splice(0)) send();
  }

  /** How many answers wait while held. */
  get waiting() {
    return this.#waiting.length;
  }

  async stop() {
    this.letGo();
    for (const socket of this.#sockets) socket.destroy();
    await new Promise((resolve) => this.#server.close(resolve));
  }
}
