// Small lists of vaults and items, and a fake back end that answers the main screen's calls.
import { fakeHost } from "./fakeHost.js";

export const VAULTS = [
  { id: "v-team", name: "Team", role: "owner" },
  { id: "v-ops", name: "Ops", role: "reader" },
  { id: "v-dev", name: "Dev", role: "editor" },
];

/** The back end's text for a write refused as a conflict. */
export const CONFLICT_TEXT = "this was changed elsewhere; the latest version has been loaded, try again";

export function summary(id, vault_id, name, extra = {}) {
  return { id, vault_id, name, item_type: "login", subtitle: "", tags: [], urls: [], ...extra };
}

export const ITEMS = [
  summary("i-mail", "v-team", "Mail", { subtitle: "ann", urls: ["https://mail.example.com"] }),
  summary("i-db", "v-ops", "Database", { item_type: "rdp", subtitle: "root@db1", tags: ["prod"] }),
  summary("i-ci", "v-dev", "CI token", { item_type: "api_key", tags: ["Build"] }),
  summary("i-note", "v-team", "Wi-Fi", { item_type: "note" }),
];

export const ONLINE = {
  unlocked: true,
  online: true,
  is_admin: true,
  server: "http://127.0.0.1:8080",
  email: "ann@example.com",
  name: "Ann",
};

export const OFFLINE = { ...ONLINE, online: false, is_admin: false };

/** Resets the fake host and gives it answers for every call the main screen makes at opening. */
export const INFO = {
  hotkey: "Ctrl+Alt+A",
  hotkey_registered: true,
  clipboard_clear_seconds: 30,
  auto_lock_minutes: 15,
};

export function backEnd({ vaults = VAULTS, items = ITEMS, pick = null, info = INFO } = {}) {
  const host = fakeHost();
  host.reset();
  host.answer("list_vaults", () => vaults);
  host.answer("list_items", () => items);
  host.answer("pending_autotype", () => pick);
  if (info instanceof Error) host.fail("integration_info", info.message);
  else host.answer("integration_info", info);
  host.answer("sync", null);
  host.answer("lock", null);
  return host;
}
