import { describe, expect, it } from "vitest";
import { trimText } from "../src/shared/trim.js";

describe("trimText", () => {
  it.each([
    ["plain", "  a b  ", "a b"],
    ["every White_Space character", "\t\n\v\f\r \u0085\u00a0\u1680\u2000\u2005\u200a\u2028\u2029\u202f\u205f\u3000x\u3000\u0085", "x"],
    ["next line, which String.trim keeps", "\u0085name\u0085", "name"],
    ["byte-order mark, which String.trim removes", "\ufeffname\ufeff", "\ufeffname\ufeff"],
    ["zero-width space is not white space", "\u200bname", "\u200bname"],
    ["inner white space stays", " a\u00a0\u0085b ", "a\u00a0\u0085b"],
    ["only white space", " \u3000\n", ""],
    ["empty", "", ""],
  ])("%s", (_, input, expected) => {
    expect(trimText(input)).toBe(expected);
  });
});
