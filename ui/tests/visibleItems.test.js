import { describe, expect, it } from "vitest";
import { searchIndex, visibleItems } from "../src/main/visibleItems.js";
import { ITEMS, summary } from "./fixtures.js";

const names = (items) => items.map((item) => item.name);

function visible({ items = ITEMS, vaultId = null, search = "", pick = null }) {
  return names(visibleItems({ items, index: searchIndex(items), vaultId, search, pick }));
}

describe("visibleItems", () => {
  it.each([
    ["no filter shows all in order", {}, ["Mail", "Database", "CI token", "Wi-Fi"]],
    ["a vault filter", { vaultId: "v-team" }, ["Mail", "Wi-Fi"]],
    ["capitals find a lower-case URL", { search: "MAIL.EXAMPLE" }, ["Mail"]],
    ["subtitle", { search: "db1" }, ["Database"]],
    ["tags, lower-cased", { search: "build" }, ["CI token"]],
    ["search inside a vault filter", { vaultId: "v-team", search: "wi" }, ["Wi-Fi"]],
    ["blanks show everything", { search: " \u3000\u0085 " }, ["Mail", "Database", "CI token", "Wi-Fi"]],
    ["search text is trimmed", { search: "\u00a0prod\u2003" }, ["Database"]],
    ["no match", { search: "zzz" }, []],
    [
      "a pick with candidates ignores vault filter and search",
      { vaultId: "v-ops", search: "zzz", pick: { title: "x", candidates: [ITEMS[3], ITEMS[0]] } },
      ["Mail", "Wi-Fi"],
    ],
    [
      "a pick without candidates leaves the normal list",
      { vaultId: "v-dev", pick: { title: "x", candidates: [] } },
      ["CI token"],
    ],
  ])("%s", (_, query, expected) => {
    expect(visible(query)).toEqual(expected);
  });

  it("lower-cases with Unicode rules, not ASCII only", () => {
    const items = [summary("a", "v", "ÉCOLE"), summary("b", "v", "İstanbul")];
    expect(visible({ items, search: "école" })).toEqual(["ÉCOLE"]);
    expect(visible({ items, search: "i̇stanbul" })).toEqual(["İstanbul"]);
  });
});
