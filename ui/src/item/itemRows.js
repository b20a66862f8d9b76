// The rows that the item view shows for one item, in order. Rows without a
// value are left out; the one-time code row is marked by `totp`.
import { DEFAULT_RDP_PORT } from "./itemForm.js";

function row(label, value, secret = false) {
  return { label, value: value == null ? "" : String(value), secret };
}

function kindRows(item) {
  switch (item.type) {
    case "login":
      return [
        row("Username", item.username),
        row("Password", item.password, true),
        ...(item.totp ? [{ label: "One-time code", totp: true }] : []),
        ...(item.urls ?? []).map((url) => row("Website", url)),
      ];
    case "rdp": {
      const port = item.port ?? DEFAULT_RDP_PORT;
      const host = item.host ? (port === DEFAULT_RDP_PORT ? item.host : `${item.host}:${port}`) : "";
      const user = item.domain ? `${item.domain}\\${item.username ?? ""}` : item.username;
      return [
        row("Host", host),
        row("Username", user),
        row("Password", item.password, true),
        row("Gateway", item.gateway),
      ];
    }
    case "api_key":
      return [row("Key", item.key, true), row("Endpoint", item.endpoint)];
    default:
      return [];
  }
}

export function itemRows(item) {
  const custom = (item.fields ?? []).map((field) => row(field.label, field.value, field.hidden === true));
  return [...kindRows(item), ...custom].filter((r) => r.totp || r.value !== "");
}

// The info toast after a copy. Only a secret copy that the back end will
// clear says so; a copy through the browser's clipboard stays there.
export function copiedText(label, cleared, clearSeconds) {
  return cleared
    ? `${label} copied. The clipboard is cleared in ${clearSeconds} s.`
    : `${label} copied`;
}
