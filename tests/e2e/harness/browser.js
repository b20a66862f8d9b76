// Debian's Chromium driven by playwright-core, and pages that show the built page on an origin
// of their own (served by request interception, no listening socket) with their shell
// interface bridged to one page host.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { chromiumPath, pageDist, screenshotDir } from "./paths.js";
import { loadPageFiles } from "./page_files.js";

export const PAGE_ORIGIN = "https://larkspire.test";
const WINDOW_SIZE = { width: 1100, height: 720 };

export const CHROMIUM_FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

// Runs in the page before its script: window.larkspireHost over the exposed binding.
function defineHost() {
  const listeners = new Map();
  const answered = []; // when each answer reached the page, for timing
  let nextId = 1;
  const host = {
    invoke(name, args) {
      return window.__larkspireInvoke(name, args ?? {}).then((answer) => {
        answered.push({ name, at: performance.now() });
        return answer.ok ? answer.value : Promise.reject(answer.error);
      });
    },
    listen(event, handler) {
      const id = nextId++;
      listeners.set(id, { event, handler });
      return id;
    },
    unlisten(id) {
      listeners.delete(id);
    },
  };
  Object.defineProperty(window, "larkspireHost", { value: Object.freeze(host) });
  Object.defineProperty(window, "__larkspireAnswered", { value: answered });
  Object.defineProperty(window, "__larkspireDeliver", {
    value(event, payload) {
      for (const listener of [...listeners.values()]) {
        if (listener.event === event) listener.handler(payload);
      }
    },
  });
}

export class Browser {
  #browser;
  #page;

  static async launch() {
    const self = new Browser();
    self.#page = loadPageFiles(pageDist);
    // playwright-core brings no browser of its own, and gives each launch a fresh profile
    // folder (its --user-data-dir), removed when the browser closes.
    self.#browser = await chromium.launch({
      executablePath: chromiumPath,
      headless: true,
      args: CHROMIUM_FLAGS,
    });
    return self;
  }

  get policy() {
    return this.#page.policy;
  }

  /** A new browser context with the page open, bridged to the given page host. */
  async open(host) {
    const context = await this.#browser.newContext({ viewport: WINDOW_SIZE });
    const app = new AppPage(context, host);
    await context.route("**/*", (route) => this.#serve(route));
    await context.exposeBinding("__larkspireInvoke", (_source, name, args) =>
      app.invoked(name, args),
    );
    await context.addInitScript(defineHost);
    await app.load();
    return app;
  }

  #serve(route) {
    const url = new URL(route.request().url());
    if (url.origin !== PAGE_ORIGIN) return route.abort("blockedbyclient");
    const path = url.pathname === "/" ? "/index.html" : url.pathname;
    const file = this.#page.files.get(path);
    if (!file) return route.fulfill({ status: 404, body: "" });
    const headers = { "Content-Type": file.type };
    if (path === "/index.html") headers["Content-Security-Policy"] = this.#page.policy;
    return route.fulfill({ status: 200, headers, body: file.body });
  }

  async close() {
    await this.#browser.close();
  }
}

/** Keeps the page's dialogs (dismissed) in into.dialogs, its errors in into.problems. */
export function watchPage(page, into) {
  page.on("dialog", (dialog) => {
    into.dialogs.push(`${dialog.type()}: ${dialog.message()}`);
    dialog.dismiss().catch(() => {});
  });
  page.on("pageerror", (error) => into.problems.push(`page error: ${error.message}`));
  page.on("console", (message) => {
    if (message.type() === "error") into.problems.push(`console: ${message.text()}`);
  });
}

/** One open page: its Playwright page, its host, and what went wrong on it. */
export class AppPage {
  context;
  page = null;
  host;
  dialogs = [];
  problems = [];
  // Per command name: how many calls are unanswered now, at most so far, and in all.
  flights = new Map();
  #stopEvents;

  constructor(context, host) {
    this.context = context;
    this.host = host;
  }

  async load() {
    this.page = await this.context.newPage();
    watchPage(this.page, this);
    this.#stopEvents = this.host.onEvent((event, payload) => {
      this.page
        .evaluate(([name, value]) => window.__larkspireDeliver(name, value), [event, payload])
        .catch(() => {});
    });
    await this.page.goto(`${PAGE_ORIGIN}/index.html`);
  }

  async invoked(name, args) {
    let flight = this.flights.get(name);
    if (!flight) this.flights.set(name, (flight = { now: 0, most: 0, total: 0 }));
    flight.now += 1;
    flight.total += 1;
    flight.most = Math.max(flight.most, flight.now);
    try {
      return await this.host.command(name, args);
    } finally {
      flight.now -= 1;
    }
  }

  async screenshot(name) {
    mkdirSync(screenshotDir, { recursive: true });
    await this.page.screenshot({ path: join(screenshotDir, `${name}.png`) });
  }

  async close() {
    this.#stopEvents?.();
    await this.context.close();
  }
}
