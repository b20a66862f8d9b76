// The main roads through the page, in the order a team takes them, against the real command
// layer and the dev server. Each step builds on the ones before.
import assert from "node:assert/strict";
import { after, afterEach, before, test } from "node:test";
import { Browser } from "../harness/browser.js";
import { DevServer } from "../harness/devserver.js";
import { eventually, expect } from "../harness/expect.js";
import { PageHost } from "../harness/pagehost.js";
import { vaultKeyVersions } from "../harness/store.js";
import { nearbyCodes } from "../harness/totp.js";
import * as ui from "../harness/ui.js";

const ANN = { email: "ann@example.test", name: "Ann Admin" };
const BOB = { email: "bob@example.test", name: "Bob Reader" };
const TOTP_SECRET = "JBSWY3DPEHPK3PXP";
const MARKUP = "<img src=x onerror=alert(1)>";
const MONO_FONT = '"Cascadia Mono", Consolas, monospace';
const INTERFACE_FONT = '"Segoe UI", system-ui, sans-serif';

const server = new DevServer();
let browser;
let ann; // Ann's page
let bob; // Bob's page, once invited
let annElsewhere; // a second device of Ann's, driven by commands only
const pages = [];

before(async () => {
  await server.start();
  browser = await Browser.launch();
  ann = await browser.open(new PageHost());
  pages.push(ann);
});

after(async () => {
  for (const app of pages) {
    await app.close();
    await app.host.close();
  }
  await annElsewhere?.close();
  await browser?.close();
  await server.stop();
});

afterEach(() => {
  for (const app of pages) {
    assert.deepEqual(app.dialogs, [], "no dialog opened");
    assert.deepEqual(app.problems, [], "no page error, console error or policy violation");
  }
});

async function signInElsewhere() {
  const host = new PageHost();
  await host.call("login", { server: server.url, email: ANN.email, password: ui.PASSWORD });
  return host;
}

async function itemByName(host, name) {
  const items = await host.call("list_items");
  const found = items.find((item) => item.name === name);
  assert.ok(found, `${name} is listed`);
  return found;
}

test("a first account is created and signed in", async () => {
  const page = ann.page;
  await expect(page.getByText("Unlock your vault")).toBeVisible();
  await expect(page.getByLabel("Server")).toHaveValue("http://127.0.0.1:8080");
  await page.getByRole("button", { name: "Create an account" }).click();
  await ann.screenshot("01-create-account");
  await page.getByRole("button", { name: "I already have an account" }).click();

  await ui.createAccount(ann, { server: server.url, ...ANN });
  await expect(page.locator(".account-name")).toHaveText(ANN.name);
  await expect(page.locator(".empty")).toHaveText("Nothing here yet. Add your first item.");
  await expect(page.getByRole("button", { name: "Invite" })).toHaveCount(1);
  await ann.screenshot("02-empty-main");
});

test("a vault and an item of each kind", async () => {
  const page = ann.page;
  await ui.createVault(ann, "Team");

  // Secrets, keys and keystroke sequences are typed in the monospace face, the rest not.
  await page.getByRole("button", { name: "New", exact: true }).click();
  const editor = page.locator("form.pane");
  const font = (label) =>
    editor.getByLabel(label, { exact: true }).evaluate((field) => getComputedStyle(field).fontFamily);
  await editor.getByText("Auto-type", { exact: true }).click();
  assert.equal(await font("Password"), MONO_FONT);
  assert.equal(await font("Keystroke sequence"), MONO_FONT);
  assert.equal(await font("Name"), INTERFACE_FONT);
  assert.equal(await font("Username"), INTERFACE_FONT);
  await editor.getByLabel("Type").selectOption("api_key");
  assert.equal(await font("Key"), MONO_FONT);
  await editor.getByRole("button", { name: "Cancel" }).click();

  await ui.addItem(ann, {
    type: "login",
    name: "Mail",
    username: "ann",
    password: "hunter2hunter2",
    urls: "https://mail.example.test",
    totp: TOTP_SECRET,
  });
  await expect(ui.viewRow(ann, "Username").locator(".field-value")).toHaveText("ann");
  const password = ui.viewRow(ann, "Password");
  await expect(password.locator(".field-value")).toHaveText("••••••••••••");
  await password.getByRole("button", { name: "Show" }).click();
  await expect(password.locator(".field-value")).toHaveText("hunter2hunter2");
  await expect(ui.viewRow(ann, "Website").locator(".field-value")).toHaveText(
    "https://mail.example.test",
  );
  const code = await eventually(
    () => ui.viewRow(ann, "One-time code").locator(".totp-code").textContent(),
    (text) => /^\d{3} \d{3}$/.test(text),
    "a one-time code",
  );
  assert.ok(nearbyCodes(TOTP_SECRET).includes(code.replace(" ", "")), `code ${code} is RFC 6238's`);
  await ann.screenshot("03-login-view");

  await ui.addItem(ann, {
    type: "rdp",
    name: "Build server",
    host: "build.example.test",
    port: "3390",
    username: "builder",
    domain: "CORP",
    password: "rdp-secret",
    gateway: "gw.example.test",
  });
  await expect(ui.viewRow(ann, "Host").locator(".field-value")).toHaveText("build.example.test:3390");
  await expect(ui.viewRow(ann, "Username").locator(".field-value")).toHaveText("CORP\\builder");
  await expect(page.getByRole("button", { name: "Connect" })).toHaveCount(1);

  await ui.addItem(ann, {
    type: "api_key",
    name: "Payments API",
    key: "sk_live_123",
    endpoint: "https://api.example.test",
  });
  await expect(ui.viewRow(ann, "Key").locator(".field-value")).toHaveText("••••••••••••");

  await ui.addItem(ann, { type: "note", name: "Door codes", notes: "Front 1234\nBack 5678" });
  await expect(page.locator(".notes")).toHaveText("Front 1234\nBack 5678");

  assert.deepEqual(
    (await page.locator(".items .chip").allTextContents()).sort(),
    ["API key", "Login", "Note", "RDP"],
  );
  assert.equal(await page.locator(".sidebar .count").textContent(), "4");
});

test("a name and notes written as markup show as text", async () => {
  const page = ann.page;
  await ui.addItem(ann, { type: "note", name: MARKUP, notes: "<b>bold?</b><script>alert(2)</script>" });
  await expect(page.locator(".pane-header h2")).toHaveText(MARKUP);
  await expect(page.locator(".notes")).toHaveText("<b>bold?</b><script>alert(2)</script>");
  await expect(ui.listEntry(ann, MARKUP)).toHaveCount(1);
  assert.equal(await page.locator("img, b, #root script").count(), 0, "no element made of the text");
  await ann.screenshot("04-markup-as-text");
  assert.deepEqual(ann.dialogs, []);
});

test("search narrows the list by name, subtitle and website", async () => {
  const cases = [
    ["mail", ["Mail"]],
    ["  MAIL.example ", ["Mail"]], // website, trimmed and case-blind
    ["builder", ["Build server"]], // subtitle
    ["<img", [MARKUP]],
    ["nothing like it", []],
    ["", ["Mail", "Build server", "Payments API", "Door codes", MARKUP]],
  ];
  for (const [text, names] of cases) {
    await ui.search(ann, text);
    await eventually(
      () => ui.listedNames(ann),
      (shown) => JSON.stringify([...shown].sort()) === JSON.stringify([...names].sort()),
      `search ${JSON.stringify(text)} to show ${names.join(", ")}`,
    );
    if (names.length === 0) await expect(ann.page.locator(".empty")).toHaveText("No matches.");
  }
});

test("an edit of an item changed elsewhere meets the conflict, then saves", async () => {
  const page = ann.page;
  annElsewhere = await signInElsewhere();
  const mail = await itemByName(annElsewhere, "Mail");
  const detail = await annElsewhere.call("get_item", { vaultId: mail.vault_id, itemId: mail.id });

  await ui.listEntry(ann, "Mail").click();
  await expect(ui.viewRow(ann, "Username").locator(".field-value")).toHaveText("ann");
  await annElsewhere.call("save_item", {
    vaultId: mail.vault_id,
    itemId: mail.id,
    item: { ...detail.item, username: "ann.elsewhere" },
  });

  await page.getByRole("button", { name: "Edit" }).click();
  await ui.fillEditor(ann, { notes: "written on this device" });
  await expect(page.locator("form.pane .error")).toContainText("changed elsewhere");
  await ann.screenshot("05-conflict");

  await page.getByRole("button", { name: "Cancel" }).click();
  await expect(ui.viewRow(ann, "Username").locator(".field-value")).toHaveText("ann.elsewhere");
  await page.getByRole("button", { name: "Edit" }).click();
  await ui.fillEditor(ann, { notes: "written on this device" });
  await expect(page.locator(".toast")).toHaveText("Saved");
  await expect(page.locator(".notes")).toHaveText("written on this device");

  await annElsewhere.call("sync");
  const merged = await annElsewhere.call("get_item", { vaultId: mail.vault_id, itemId: mail.id });
  assert.equal(merged.item.username, "ann.elsewhere");
  assert.equal(merged.item.notes, "written on this device");
  assert.ok(merged.revision > detail.revision + 1);
});

test("an invite brings in a second member, who sees the vault shared with him", async () => {
  const page = ann.page;
  await page.getByRole("button", { name: "Invite" }).click();
  const dialog = page.getByRole("dialog", { name: "Invite code" });
  const code = await dialog.getByLabel("Invite code").inputValue();
  assert.match(code, /^\S{8,}$/);
  await ann.screenshot("06-invite");
  await dialog.getByRole("button", { name: "Done" }).click();

  bob = await browser.open(new PageHost());
  pages.push(bob);
  await ui.createAccount(bob, { server: server.url, ...BOB, invite: code });
  await expect(bob.page.getByRole("button", { name: "Invite" })).toHaveCount(0);
  await expect(bob.page.locator(".vault-list li")).toHaveCount(0);

  const vault = await ui.openVaultDialog(ann, "Team");
  await vault.getByLabel("Colleague's email").fill(BOB.email);
  await vault.getByLabel("Role").selectOption("reader");
  await vault.getByRole("button", { name: "Share" }).click();
  await expect(page.locator(".toast")).toHaveText(`Shared with ${BOB.email}`);
  await expect(vault.locator(".members tr")).toHaveCount(2);
  await ann.screenshot("07-vault-members");

  await bob.page.getByRole("button", { name: "Sync" }).click();
  await expect(ui.sidebarVault(bob, "Team")).toHaveCount(1);
  await ui.listEntry(bob, "Mail").click();
  await expect(ui.viewRow(bob, "Username").locator(".field-value")).toHaveText("ann.elsewhere");
  // A reader reads but does not edit.
  await expect(bob.page.getByRole("button", { name: "Edit" })).toHaveCount(0);
  await bob.screenshot("08-shared-with-reader");
});

test("removing the member replaces the vault key and takes the vault from him", async () => {
  const page = ann.page;
  const vaultId = (await itemByName(ann.host, "Mail")).vault_id;
  const before = vaultKeyVersions(ann.host.dataDir).get(vaultId);

  const vault = page.getByRole("dialog", { name: "Team" });
  const row = vault.locator(".members tr").filter({ hasText: BOB.email });
  await row.getByRole("button", { name: "Remove" }).click();
  await row.getByRole("button", { name: "Remove and rotate key?" }).click();
  await expect(page.locator(".toast")).toHaveText(`${BOB.name} removed and the vault key replaced`);
  await expect(vault.locator(".members tr")).toHaveCount(1);
  await vault.getByRole("button", { name: "Done" }).click();

  const afterRemoval = vaultKeyVersions(ann.host.dataDir).get(vaultId);
  assert.ok(afterRemoval > before, `key version ${afterRemoval} after ${before}`);
  // Every item was sealed again under the new key: another device opens them.
  await annElsewhere.call("sync");
  const mail = await itemByName(annElsewhere, "Mail");
  const detail = await annElsewhere.call("get_item", { vaultId, itemId: mail.id });
  assert.equal(detail.item.username, "ann.elsewhere");
  assert.equal(vaultKeyVersions(annElsewhere.dataDir).get(vaultId), afterRemoval);

  await bob.page.getByRole("button", { name: "Sync" }).click();
  await expect(ui.sidebarVault(bob, "Team")).toHaveCount(0);
  await expect(bob.page.locator(".empty")).toHaveText("Nothing here yet. Add your first item.");
});

test("an import adds the new items and skips the ones already there", async () => {
  const page = ann.page;
  const documentText = JSON.stringify({
    format: "larkspire-import",
    items: [
      { name: " MAIL ", type: "login", username: "ANN.ELSEWHERE", password: "other" },
      { name: "Wiki", type: "login", username: "ann", password: "wiki-pass" },
      { name: "wiki", type: "login", username: "Ann", password: "again" },
      { name: "Printer", type: "note", notes: "Room 2" },
    ],
  });
  const vault = await ui.openVaultDialog(ann, "Team");
  await vault.locator('input[type="file"]').setInputFiles({
    name: "export.json",
    mimeType: "application/json",
    buffer: Buffer.from(documentText),
  });
  await expect(page.locator(".toast")).toHaveText(
    "Imported 2 items, 2 already there. Delete export.json: it holds passwords in plain text.",
  );
  await vault.getByRole("button", { name: "Done" }).click();
  await expect(ui.listEntry(ann, "Wiki")).toHaveCount(1);
  await expect(ui.listEntry(ann, "Printer")).toHaveCount(1);
  await expect(ui.listEntry(ann, "Mail")).toHaveCount(1);
  assert.equal(await page.locator(".sidebar .count").textContent(), "7");

  await ui.openVaultDialog(ann, "Team");
  await vault.locator('input[type="file"]').setInputFiles({
    name: "broken.json",
    mimeType: "application/json",
    buffer: Buffer.from('{"items": 3}'),
  });
  await expect(vault.locator(".error")).toContainText('"items" is not a list');
  await vault.getByRole("button", { name: "Done" }).click();
});

test("a delete asks twice", async () => {
  const page = ann.page;
  await ui.listEntry(ann, "Printer").click();
  await page.getByRole("button", { name: "Delete" }).click();
  await expect(ui.listEntry(ann, "Printer")).toHaveCount(1);
  await page.getByRole("button", { name: "Really delete?" }).click();
  await expect(page.locator(".toast")).toHaveText("Deleted");
  await expect(ui.listEntry(ann, "Printer")).toHaveCount(0);
  await expect(page.locator(".detail-column")).toContainText("Select an item");
  await annElsewhere.call("sync");
  assert.equal((await annElsewhere.call("list_items")).some((item) => item.name === "Printer"), false);
});

test("lock and unlock", async () => {
  const page = ann.page;
  await page.getByRole("button", { name: "Lock" }).click();
  await expect(page.getByText("Unlock your vault")).toBeVisible();
  await expect(page.getByLabel("Email")).toHaveValue(ANN.email);
  await expect(page.getByLabel("Server")).toHaveValue(server.url);
  assert.equal((await ann.host.call("status")).unlocked, false);

  await page.getByLabel("Master password", { exact: true }).fill("not the password");
  await page.getByRole("button", { name: "Unlock" }).click();
  await expect(page.locator(".signin .error")).toBeVisible();
  await ann.screenshot("09-wrong-password");

  await ui.unlock(ann);
  await expect(ui.listEntry(ann, "Mail")).toHaveCount(1);
});

test("with the server stopped, the vault unlocks offline and reads", async () => {
  const page = ann.page;
  await page.getByRole("button", { name: "Lock" }).click();
  await server.stop();
  await ui.unlock(ann);
  await expect(page.locator(".banner.offline")).toHaveText(
    "Offline — read only. Lock and unlock again to reconnect.",
  );
  await ui.listEntry(ann, "Mail").click();
  await expect(ui.viewRow(ann, "Username").locator(".field-value")).toHaveText("ann.elsewhere");
  await expect(page.getByRole("button", { name: "Edit" })).toHaveCount(0);
  assert.equal(await page.getByRole("button", { name: "New", exact: true }).isDisabled(), true);
  assert.equal(await page.getByRole("button", { name: "Sync" }).isDisabled(), true);
  await ann.screenshot("10-offline");
});
