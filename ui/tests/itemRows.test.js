import { describe, expect, it } from "vitest";
import { copiedText, itemRows } from "../src/item/itemRows.js";

const rows = (item) => itemRows(item).map((r) => (r.totp ? ["One-time code", "totp"] : [r.label, r.value, r.secret]));

describe("item rows", () => {
  const cases = [
    {
      name: "login with code, websites and a hidden field",
      item: {
        type: "login", username: "ann", password: "pw", totp: {}, urls: ["a", "b"],
        fields: [{ label: "PIN", value: "1", hidden: true }, { label: "Note", value: "n" }],
      },
      want: [
        ["Username", "ann", false], ["Password", "pw", true], ["One-time code", "totp"],
        ["Website", "a", false], ["Website", "b", false], ["PIN", "1", true], ["Note", "n", false],
      ],
    },
    {
      name: "login with empty user name and no code",
      item: { type: "login", username: "", password: "pw" },
      want: [["Password", "pw", true]],
    },
    {
      name: "rdp on the default port without domain",
      item: { type: "rdp", host: "box", port: 3389, username: "u", password: "p" },
      want: [["Host", "box", false], ["Username", "u", false], ["Password", "p", true]],
    },
    {
      name: "rdp on another port with domain and gateway",
      item: { type: "rdp", host: "box", port: 3390, username: "u", password: "p", domain: "CORP", gateway: "gw" },
      want: [["Host", "box:3390", false], ["Username", "CORP\\u", false], ["Password", "p", true], ["Gateway", "gw", false]],
    },
    {
      name: "rdp without a port member",
      item: { type: "rdp", host: "box", username: "u", password: "p" },
      want: [["Host", "box", false], ["Username", "u", false], ["Password", "p", true]],
    },
    {
      name: "api key",
      item: { type: "api_key", key: "k", endpoint: "https://e" },
      want: [["Key", "k", true], ["Endpoint", "https://e", false]],
    },
    { name: "note without fields", item: { type: "note", notes: "x" }, want: [] },
  ];
  for (const c of cases) it(c.name, () => expect(rows(c.item)).toEqual(c.want));
});

describe("copied text", () => {
  it("tells of the clearing only for a copy that is cleared", () => {
    expect(copiedText("Password", true, 30)).toBe("Password copied. The clipboard is cleared in 30 s.");
    expect(copiedText("Username", false, 30)).toBe("Username copied");
  });
});
