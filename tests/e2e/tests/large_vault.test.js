// One vault of 10,000 items: how long the page takes to show the list and to filter it. The
// times are printed; the bounds only catch a page that hangs.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { Browser } from "../harness/browser.js";
import { DevServer } from "../harness/devserver.js";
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

// Types into the search field inside the page and waits for the list to show `expected`
// entries, then for the next frame; answers the milliseconds from the keystroke.
function timedSearch(page, text, expected) {
  return page.evaluate(
    ([value, count]) =>
      new Promise((resolve) => {
        const field = document.querySelector('input[type="search"]');
        const start = performance.now();
        field.value = value;
        field.dispatchEvent(new Event("input", { bubbles: true }));
        const check = () => {
          const shown = document.querySelectorAll(".items .item-entry").length;
          if (shown === count) requestAnimationFrame(() => resolve(performance.now() - start));
          else requestAnimationFrame(check);
        };
        check();
      }),
    [text, expected],
  );
}

before(async () => {
  await server.start();
  browser = await Browser.launch();
  host = new PageHost();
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
  await app.page.waitForFunction(
    (count) => document.querySelectorAll(".items .item-entry").length === count,
    COUNT,
    { timeout: SANITY_MS, polling: "raf" },
  );
  const openMs = performance.now() - started;
  await app.screenshot("11-ten-thousand-items");

  const needleMs = await timedSearch(app.page, "needle", COUNT / 100);
  const oneMs = await timedSearch(app.page, "host04242", 1);
  const noneMs = await timedSearch(app.page, "no such item", 0);
  const allMs = await timedSearch(app.page, "", COUNT);
  assert.deepEqual(await ui.listedNames(app).then((names) => names.length), COUNT);

  const times = { listMs, openMs, needleMs, oneMs, noneMs, allMs };
  for (const [name, ms] of Object.entries(times)) {
    assert.ok(ms < SANITY_MS, `${name} took ${ms} ms`);
  }
  console.log(
    [
      `${COUNT} items: list_items through the page host ${listMs.toFixed(0)} ms;`,
      `page opened to the whole list shown ${openMs.toFixed(0)} ms;`,
      `filter to 100 ${needleMs.toFixed(0)} ms, to 1 ${oneMs.toFixed(0)} ms,`,
      `to none ${noneMs.toFixed(0)} ms; back to all ${allMs.toFixed(0)} ms`,
    ].join(" "),
  );
  assert.deepEqual(app.problems, []);
});
