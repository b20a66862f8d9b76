import { describe, expect, it } from "vitest";
import { generatePassword, PASSWORD_ALPHABET, PASSWORD_LENGTH } from "../src/item/passwordGenerator.js";

// A random source that hands out the given rounds of bytes, in order.
function scripted(rounds) {
  const taken = [];
  const fill = (bytes) => {
    const round = rounds[taken.length];
    if (!round) throw new Error("asked for more random bytes than scripted");
    expect(bytes.length).toBe(20);
    bytes.set(round);
    taken.push(round);
  };
  return { fill, taken };
}

describe("password generator", () => {
  it("has the 69 characters without look-alikes", () => {
    expect(PASSWORD_ALPHABET).toHaveLength(69);
    expect(new Set(PASSWORD_ALPHABET).size).toBe(69);
    for (const c of "IOl01") expect(PASSWORD_ALPHABET).not.toContain(c);
  });

  it("maps each byte below 207 to its position modulo 69", () => {
    const round = [0, 69, 138, 1, 70, 139, 68, 137, 206, 24, 48, 49, 56, 57, 23, 47, 55, 125, 0, 0];
    const { fill } = scripted([round]);
    expect(generatePassword(fill)).toBe("AAABBB+++az29!Zy89AA");
  });

  it("skips biased bytes and draws another round while short", () => {
    const first = [207, 255, 0, 208, 1, 250, 230, 2, 3, 209, 210, 4, 5, 6, 7, 211, 212, 8, 9, 213];
    const second = [10, 255, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28];
    const { fill, taken } = scripted([first, second]);
    const password = generatePassword(fill);
    const kept = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19];
    expect(password).toBe(kept.map((b) => PASSWORD_ALPHABET[b]).join(""));
    expect(taken).toHaveLength(2);
  });

  it("keeps drawing while every byte is biased", () => {
    const biased = new Array(20).fill(207);
    const { fill, taken } = scripted([biased, biased, biased, new Array(20).fill(68)]);
    expect(generatePassword(fill)).toBe("+".repeat(20));
    expect(taken).toHaveLength(4);
  });

  it("uses the secure random source by default", () => {
    for (let i = 0; i < 50; i++) {
      const password = generatePassword();
      expect(password).toHaveLength(PASSWORD_LENGTH);
      for (const c of password) expect(PASSWORD_ALPHABET).toContain(c);
    }
  });
});
