import { describe, expect, it, vi, beforeEach } from "vitest";
import { callCommand, errorText, onEvent } from "../src/shared/commands.js";
import { fakeHost } from "./fakeHost.js";

const host = fakeHost();
beforeEach(() => host.reset());

describe("callCommand", () => {
  it("sends an empty object when no arguments are given and resolves with the answer", async () => {
    host.answer("status", { unlocked: false });
    await expect(callCommand("status")).resolves.toEqual({ unlocked: false });
    expect(host.calls).toEqual([["status", {}]]);
  });

  it("rejects with the back end's error text", async () => {
    host.fail("sync", "the vault is locked");
    await expect(callCommand("sync")).rejects.toBe("the vault is locked");
  });

  it("rejects when the host throws instead of answering", async () => {
    host.invoke = () => {
      throw new Error("bridge gone");
    };
    await expect(callCommand("sync")).rejects.toThrow("bridge gone");
    delete host.invoke;
  });
});

describe("onEvent", () => {
  it("delivers payloads until unsubscribed, also when unsubscribed before the host answered", async () => {
    const seen = [];
    const stop = onEvent("notice", (text) => seen.push(text));
    const early = onEvent("notice", (text) => seen.push(`early ${text}`));
    early();
    await vi.waitFor(() => expect(host.listenerCount("notice")).toBe(1));
    host.emit("notice", "one");
    stop();
    host.emit("notice", "two");
    expect(seen).toEqual(["one"]);
    expect(host.listenerCount("notice")).toBe(0);
  });
});

describe("errorText", () => {
  it.each([
    ["a text unchanged", "wrong email or password", "wrong email or password"],
    ["an error's message", new Error("boom"), "boom"],
    ["anything else as text", 42, "42"],
    ["markup stays text", "<b>x</b>", "<b>x</b>"],
  ])("%s", (_, failure, expected) => {
    expect(errorText(failure)).toBe(expected);
  });
});
