// One vault of 10,000 items: how long the page takes to show the list and to filter it. The
// times are printed; the bounds only catch a page that hangs.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { after, before, test } from "node:test";
import { Browser } from "../harness/browser.js";
import { DevServer } from "../harness/devserver.js";
import { expect } from "../harness/expect.js";
import { PageHost } from "../harness/pagehost.js";
import * as ui from "../harness/ui.js";

const COUNT = 10_000;
const SANITY_MS = 60_000;

const server = new DevServer();
let browser;
let host;
let app;

function documentOf(count) {
  const items = [];
  for (let i = 1; i <= count; i++) {
    const number = String(i).padStart(5, "0");
    items.push({
      name: i % 100 === 0 ? `Needle ${number}` : `Item ${number}`,
      type: "login",
      username: `user${number}`,
      password: `password-${number}`,
      urls: [`https://host${number}.example.test`],
    });
  }
  return JSON.stringify(items);
}

// Types into the search field inside the page; answers the milliseconds from the keystroke
// until the list holds `expected` entries, until their layout is done, and until the next frame.
function timedSearch(page, text, expected) {
  return page.evaluate(
    ([value, count]) =>
      new Promise((resolve) => {
        // The list creates elements only for the rows in view: its height tells its length.
        const holds = () => {
          if (count === 0) return document.querySelector(".empty") !== null;
          const list = document.querySelector(".items ul");
          const row = list?.querySelector("li");
          return row != null && list.offsetHeight === count * row.offsetHeight;
        };
        const field = document.querySelector('input[type="search"]');
        const start = performance.now();
        field.value = value;
        field.dispatchEvent(new Event("input", { bubbles: true }));
        const check = () => {
          if (!holds()) {
            setTimeout(check, 0);
            return;
          }
          const dom = performance.now() - start;
          void document.body.offsetHeight; // layout now
          const layout = performance.now() - start;
          requestAnimationFrame(() => resolve({ dom, layout, frame: performance.now() - start }));
        };
        check();
      }),
    [text, expected],
  );
}

const times = ({ dom, layout, frame }) =>
  `${dom.toFixed(0)}/${layout.toFixed(0)}/${frame.toFixed(0)} ms`;

before(async () => {
  await server.start();
  browser = await Browser.launch();
  // Each saved item is a commit of the store: on tmpfs the seeding does not wait for the disk.
  host = new PageHost(existsSync("/dev/shm") ? { parent: "/dev/shm" } : {});
  const account = { server: server.url, email: "big@example.test", password: ui.PASSWORD };
  await host.call("register", { ...account, name: "Big Vault", invite: null });
  await host.call("login", account);
  const vaultId = await host.call("create_vault", { name: "Everything" });
  const started = Date.now();
  const report = await host.call("import_items", { vaultId, json: documentOf(COUNT) });
  assert.equal(report.imported, COUNT);
  console.log(`import of ${COUNT} items through the command layer: ${Date.now() - started} ms`);
});

after(async () => {
  await app?.close();
  await host?.close();
  await browser?.close();
  await server.stop();
});

test(`the page lists and filters ${COUNT} items`, async () => {
  let started = performance.now();
  const listed = await host.call("list_items");
  const listMs = performance.now() - started;
  assert.equal(listed.length, COUNT);

  started = performance.now();
  app = await browser.open(host);
  const shown = await app.page.waitForFunction(
    (count) => {
      const list = document.querySelector(".items ul");
      const row = list?.querySelector("li");
      if (row == null || list.offsetHeight !== count * row.offsetHeight) return false;
      const answer = window.__larkspireAnswered.find((call) => call.name === "list_items");
      return { renderMs: performance.now() - answer.at };
    },
    COUNT,
    { timeout: SANITY_MS, polling: "raf" },
  );
  const openMs = performance.now() - started;
  const { renderMs } = await shown.jsonValue();
  await app.screenshot("11-ten-thousand-items");

  const needle = await timedSearch(app.page, "needle", COUNT / 100);
  const one = await timedSearch(app.page, "host04242", 1);
  const none = await timedSearch(app.page, "no such item", 0);
  const all = await timedSearch(app.page, "", COUNT);

  // Scrolled to the end, the list shows the last item.
  const last = listed[listed.length - 1].name;
  await app.page.locator(".items").evaluate((box) => (box.scrollTop = box.scrollHeight));
  await expect(ui.listEntry(app, last)).toHaveCount(1);
  const created = await app.page.locator(".items li").count();
  assert.ok(created < 200, `${created} rows made for a view of a few dozen`);

  assert.ok(listMs < SANITY_MS && openMs < SANITY_MS, `list ${listMs} ms, open ${openMs} ms`);
  for (const search of [needle, one, none, all]) assert.ok(search.frame < SANITY_MS, times(search));
  console.log(
    [
      `${COUNT} items: list_items through the page host ${listMs.toFixed(0)} ms;`,
      `page opened to the whole list shown ${openMs.toFixed(0)} ms,`,
      `of which from the list_items answer's arrival in the page to the list shown ${renderMs.toFixed(0)} ms;`,
      "search (list updated/laid out/next frame):",
      `to 100 ${times(needle)}, to 1 ${times(one)}, to none ${times(none)},`,
      `back to all ${times(all)}`,
    ].join(" "),
  );
  assert.deepEqual(app.problems, []);
});
