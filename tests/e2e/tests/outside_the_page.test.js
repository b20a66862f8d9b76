// What the page asks of the desktop integrations, seen in the page host's fake devices:
// clipboard copies and Remote Desktop launches.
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

test("Connect lends the host's credential and starts the Remote Desktop client", async () => {
  await ui.listEntry(app, "Desk").click();
  await app.page.getByRole("button", { name: "Connect" }).click();
  const processes = await eventually(
    () => app.host.control("processes").then((answer) => answer.processes),
    (started) => started.length === 1,
    "one Remote Desktop client",
  );
  assert.match(processes[0].program, /\\mstsc\.exe$/);
  assert.equal(processes[0].argument, "/v:desk.example.test:3390");
  const { credentials } = await app.host.control("credentials");
  assert.deepEqual(
    credentials.map(({ target_name, user_name, secret }) => ({ target_name, user_name, secret })),
    [{ target_name: "TERMSRV/desk.example.test", user_name: "CORP\\ann", secret: "rdp pw" }],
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
