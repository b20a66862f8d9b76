// What a person does on the page, step by step, with Playwright locators.
import { expect } from "./expect.js";

export const PASSWORD = "correct horse battery";

export async function createAccount(app, { server, email, name, password = PASSWORD, invite }) {
  const page = app.page;
  await page.getByRole("button", { name: "Create an account" }).click();
  await page.getByLabel("Server").fill(server);
  await page.getByLabel("Email").fill(email);
  await page.getByLabel("Your name").fill(name);
  await page.getByLabel("Master password", { exact: true }).fill(password);
  await page.getByLabel("Repeat master password").fill(password);
  if (invite) await page.getByLabel("Invite code").fill(invite);
  await page.getByRole("button", { name: "Create account" }).click();
  await mainScreen(app);
}

export async function unlock(app, password = PASSWORD) {
  const page = app.page;
  await expect(page.getByText("Unlock your vault")).toBeVisible();
  await page.getByLabel("Master password", { exact: true }).fill(password);
  await page.getByRole("button", { name: "Unlock" }).click();
  await mainScreen(app);
}

export async function mainScreen(app) {
  await app.page.locator(".main-screen").waitFor();
}

export function sidebarVault(app, name) {
  return app.page.locator(".vault-list li").filter({ has: app.page.getByText(name, { exact: true }) });
}

export async function createVault(app, name) {
  const page = app.page;
  await page.getByRole("button", { name: "+ New vault" }).click();
  await page.getByLabel("Vault name").fill(name);
  await page.getByLabel("Vault name").press("Enter");
  await expect(sidebarVault(app, name)).toHaveCount(1);
}

export async function openVaultDialog(app, name) {
  await sidebarVault(app, name).getByTitle("Members and sharing").click();
  const dialog = app.page.getByRole("dialog", { name });
  await dialog.waitFor();
  return dialog;
}

/** The entries of the item list, by the names they show. */
export function listEntry(app, name) {
  return app.page.locator(".items .item-entry").filter({
    has: app.page.locator(".item-name", { hasText: name }),
  });
}

export async function listedNames(app) {
  return app.page.locator(".items .item-name").allTextContents();
}

const EDITOR_FIELDS = [
  ["name", "Name"],
  ["username", "Username"],
  ["password", "Password"],
  ["urls", "Websites (one per line)"],
  ["totp", "One-time code secret"],
  ["host", "Host"],
  ["port", "Port"],
  ["domain", "Domain"],
  ["gateway", "Gateway"],
  ["key", "Key"],
  ["endpoint", "Endpoint"],
  ["notes", "Notes"],
  ["tags", "Tags (comma separated)"],
];

/** Fills the open editor's fields that `fields` names and saves. */
export async function fillEditor(app, fields) {
  const editor = app.page.locator("form.pane");
  for (const [key, label] of EDITOR_FIELDS) {
    if (key in fields) await editor.getByLabel(label, { exact: true }).fill(fields[key]);
  }
  await editor.getByRole("button", { name: "Save" }).click();
}

/** New item of a kind (`type` as the editor's choice: "login", "rdp", "api_key", "note"). */
export async function addItem(app, { type, vault, ...fields }) {
  const page = app.page;
  await page.getByRole("button", { name: "New", exact: true }).click();
  const editor = page.locator("form.pane");
  await editor.getByLabel("Type").selectOption(type);
  if (vault) await editor.getByLabel("Vault", { exact: true }).selectOption({ label: vault });
  await fillEditor(app, fields);
  await expect(page.locator(".toast")).toHaveText("Saved");
  await expect(page.locator(".pane-header h2")).toHaveText(fields.name);
}

/** The value of a row of the item view, by its caption. */
export function viewRow(app, caption) {
  return app.page.locator(".field-row").filter({
    has: app.page.locator(".field-caption", { hasText: new RegExp(`^${caption}$`) }),
  });
}

export async function search(app, text) {
  await app.page.getByLabel("Search items").fill(text);
}
