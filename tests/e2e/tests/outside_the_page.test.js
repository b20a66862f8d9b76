// The desktop integrations with the page, through the page host's fake devices: clipboard
// copies, Remote Desktop launches, the hotkey's auto-type with its pick, and the tray's Lock.
import assert from "node:assert/strict";
import { after, afterEach, before, test } from "node:test";
import { Browser } from "../harness/browser.js";
import { DevServer } from "../harness/devserver.js";
import { eventually, expect } from "../harness/expect.js";
import { PageHost } from "../harness/pagehost.js";
import * as ui from "../harness/ui.js";

const HISTORY_EXCLUSION = [
  "CF_UNICODETEXT",
  "ExcludeClipboardContentFromMonitorProcessing",
  "CanIncludeInClipboardHistory",
  "CanUploadToCloudClipboard",
];

const server = new DevServer();
let browser;
let app;
let vaultId;

before(async () => {
  await server.start();
  browser = await Browser.launch();
  const host = new PageHost();
  const account = { server: server.url, email: "ann@example.test", password: ui.PASSWORD };
  await host.call("register", { ...account, name: "Ann", invite: null });
  await host.call("login", account);
  vaultId = await host.call("create_vault", { name: "Team" });
  const item = (fields) => ({ notes: "", tags: [], fields: [], ...fields });
  await host.call("save_item", {
    vaultId,
    itemId: null,
    item: item({
      name: "Mail",
      type: "login",
      username: "ann",
      password: "hunter2",
      urls: [],
      totp: await host.call("parse_totp", { input: "JBSWY3DPEHPK3PXP" }),
    }),
  });
  await host.call("save_item", {
    vaultId,
    itemId: null,
    item: item({
      name: "Desk",
      type: "rdp",
      host: "desk.example.test",
      port: 3390,
      username: "ann",
      password: "rdp pw",
      domain: "CORP",
    }),
  });
  await host.call("save_item", {
    vaultId,
    itemId: null,
    item: item({
      name: "Wiki",
      type: "login",
      username: "ann.w",
      password: "wiki pw",
      urls: [],
      window_titles: ["Team Wiki*"],
    }),
  });
  app = await browser.open(host);
  await ui.mainScreen(app);
});

after(async () => {
  await app?.close();
  await app?.host.close();
  await browser?.close();
  await server.stop();
});

afterEach(() => {
  assert.deepEqual(app.dialogs, []);
  assert.deepEqual(app.problems, []);
});

async function clipboard() {
  const board = await app.host.control("clipboard");
  return { text: board.text, formats: board.formats.map((format) => format.name) };
}

test("a secret copy stays out of the clipboard history; a plain copy is plain text", async () => {
  const page = app.page;
  await ui.listEntry(app, "Mail").click();
  await ui.viewRow(app, "Password").getByRole("button", { name: "Copy" }).click();
  await expect(page.locator(".toast")).toHaveText(
    "Password copied. The clipboard is cleared in 30 s.",
  );
  assert.deepEqual(await clipboard(), { text: "hunter2", formats: HISTORY_EXCLUSION });

  await ui.viewRow(app, "Username").getByRole("button", { name: "Copy" }).click();
  await expect(page.locator(".toast")).toHaveText("Username copied");
  assert.deepEqual(await clipboard(), { text: "ann", formats: ["CF_UNICODETEXT"] });
});

test("Connect starts the Remote Desktop client and then puts the user's credential back", async () => {
  // The copy toast of the test before would stand for seconds; the toasts of this one count.
  await app.page.evaluate(() => document.querySelector(".toast")?.click());
  await expect(app.page.locator(".toast")).toHaveCount(0);
  const own = { target_name: "TERMSRV/desk.example.test", user_name: "me", secret: "mine" };
  await app.host.control("credentials", { seed: { ...own, comment: "my own" } });
  await ui.listEntry(app, "Desk").click();
  await app.page.getByRole("button", { name: "Connect" }).click();
  const processes = await eventually(
    () => app.host.control("processes").then((answer) => answer.processes),
    (started) => started.length === 1,
    "one Remote Desktop client",
  );
  assert.match(processes[0].program, /\\mstsc\.exe$/);
  assert.equal(processes[0].argument, "/v:desk.example.test:3390");
  // The lent credential stands in while the client runs; when it ends, the watcher (polling
  // every 500 ms of the page host's clock) puts the user's own back.
  const lent = await app.host.control("credentials").then((answer) => answer.credentials);
  assert.equal(lent.length, 1);
  assert.notEqual(lent[0].secret, "mine");
  await app.host.control("processes", { end: 0 });
  const credentials = await eventually(
    async () => {
      await app.host.control("clock", { advance_ms: 500 });
      return (await app.host.control("credentials")).credentials;
    },
    (all) => all.length === 1 && all[0].user_name === "me",
    "the user's own credential back",
  );
  assert.deepEqual(
    credentials.map(({ target_name, user_name, secret }) => ({ target_name, user_name, secret })),
    [own],
  );
  await expect(app.page.locator(".toast")).toHaveCount(0);
});

test("one-time codes wait for the lock one at a time", async () => {
  await ui.listEntry(app, "Mail").click();
  await expect(ui.viewRow(app, "One-time code").locator(".totp-code")).toHaveCount(1);
  // An import holds the lock for some seconds, item by item; the code ticks meanwhile.
  const items = Array.from({ length: 300 }, (_, i) => ({ name: `Note ${i}`, type: "note" }));
  const totp = app.flights.get("totp");
  const before = totp.total;
  const started = Date.now();
  await app.host.call("import_items", { vaultId, json: JSON.stringify(items) });
  const seconds = (Date.now() - started) / 1000;
  assert.equal(totp.most, 1, "never two totp calls unanswered at once");
  assert.ok(totp.total - before <= Math.ceil(seconds) + 1, `${totp.total - before} calls in ${seconds} s`);
  await expect(ui.viewRow(app, "One-time code").locator(".totp-code")).toHaveCount(1);
});

async function typed() {
  return (await app.host.control("typed")).text;
}

test("the hotkey over a window that one login names types it at once", async () => {
  const before = await typed();
  await app.host.control("hotkey", { title: "Team Wiki - Browser" });
  await eventually(typed, (text) => text === `${before}ann.w\twiki pw\n`, "the Wiki login typed");
  await expect(app.page.locator(".banner.info")).toHaveCount(0);
});

test("the hotkey over a window no login names asks the page for a pick", async () => {
  const page = app.page;
  const before = await typed();
  await app.host.control("hotkey", { title: "Untitled - Notepad" });
  await expect(page.locator(".banner.info")).toContainText(
    "Auto-type into “Untitled - Notepad”: pick an item, then press Auto-type.",
  );
  await app.screenshot("12-autotype-pick");
  await ui.listEntry(app, "Mail").click();
  await page.getByRole("button", { name: "Auto-type" }).click();
  await eventually(typed, (text) => text === `${before}ann\thunter2\n`, "the Mail login typed");
  await expect(page.locator(".banner.info")).toHaveCount(0);
  assert.equal(await app.host.call("pending_autotype"), null);
});

test("Lock in the tray locks the page", async () => {
  const page = app.page;
  assert.deepEqual(await app.host.control("tray", { item: "lock" }), { exit_status: null });
  await expect(page.getByText("Unlock your vault")).toBeVisible();
  assert.equal((await app.host.call("status")).unlocked, false);

  // A hotkey press while locked waits for the unlock, then the pick shows.
  await app.host.control("hotkey", { title: "Untitled - Notepad" });
  await ui.unlock(app);
  await expect(page.locator(".banner.info")).toContainText("Auto-type into “Untitled - Notepad”");
  await page.locator(".banner.info").getByRole("button", { name: "Cancel" }).click();
  await expect(page.locator(".banner.info")).toHaveCount(0);
  assert.equal(await app.host.call("pending_autotype"), null);
});
