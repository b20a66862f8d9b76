// larkspire-devserver on a loopback port: started, stopped and started again on the same port
// (a stopped server is what an offline unlock needs).
import { spawn } from "node:child_process";
import { devserverPath } from "./paths.js";
import { onLines } from "./lines.js";

const START_TIMEOUT_MS = 10_000;

export class DevServer {
  #child = null;
  #port = 0;
  url = null;

  /** Starts on a free port the first time, on the same port after a stop. */
  async start() {
    if (this.#child) throw new Error("the dev server is running already");
    const child = spawn(devserverPath, ["--port", String(this.#port)], {
      stdio: ["ignore", "pipe", "pipe"],
    });
    this.#child = child;
    let errors = "";
    child.stderr.setEncoding("utf8");
    child.stderr.on("data", (text) => (errors += text));
    const url = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error("the dev server did not start")), START_TIMEOUT_MS);
      onLines(child.stdout, (line) => {
        const found = /^listening on (\S+)$/.exec(line);
        if (!found) return;
        clearTimeout(timer);
        resolve(found[1]);
      });
      child.on("exit", (code) => {
        clearTimeout(timer);
        reject(new Error(`the dev server ended with ${code}: ${errors.trim()}`));
      });
    });
    this.url = url;
    this.#port = Number(new URL(url).port);
    return url;
  }

  async stop() {
    const child = this.#child;
    if (!child) return;
    this.#child = null;
    if (child.exitCode === null && child.signalCode === null) {
      const ended = new Promise((resolve) => child.once("exit", resolve));
      child.kill("SIGTERM");
      await ended;
    }
  }
}
