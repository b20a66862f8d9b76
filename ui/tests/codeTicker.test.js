import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { groupCode, startCodeTicker } from "../src/item/codeTicker.js";
import { deferred } from "./deferred.js";


describe("code ticker", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function start() {
    const asks = [];
    const codes = [];
    const failures = [];
    const stop = startCodeTicker({
      fetchCode: () => {
        const d = deferred();
        asks.push(d);
        return d.promise;
      },
      onCode: (c) => codes.push(c),
      onFailure: (f) => failures.push(f),
    });
    return { asks, codes, failures, stop };
  }

  it("asks at once and once a second while answered", async () => {
    const t = start();
    expect(t.asks).toHaveLength(1);
    t.asks[0].resolve("a");
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.codes).toEqual(["a"]);
    expect(t.asks).toHaveLength(2);
    t.asks[1].reject("locked");
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.failures).toEqual(["locked"]);
    expect(t.asks).toHaveLength(3);
    t.stop();
  });

  it("starts no second ask while the first is unanswered", async () => {
    const t = start();
    await vi.advanceTimersByTimeAsync(5000);
    expect(t.asks).toHaveLength(1);
    t.asks[0].resolve("late");
    await vi.advanceTimersByTimeAsync(0);
    expect(t.codes).toEqual(["late"]);
    expect(t.asks).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.asks).toHaveLength(2);
    t.stop();
  });

  it("drops answers after it stopped and asks no more", async () => {
    const t = start();
    t.stop();
    t.asks[0].resolve("gone");
    await vi.advanceTimersByTimeAsync(3000);
    expect(t.codes).toEqual([]);
    expect(t.asks).toHaveLength(1);
  });

  it("survives an ask that throws", async () => {
    const failures = [];
    let calls = 0;
    const stop = startCodeTicker({
      fetchCode: () => {
        calls++;
        throw new Error("boom");
      },
      onCode: () => {},
      onFailure: (f) => failures.push(f.message),
    });
    await vi.advanceTimersByTimeAsync(1000);
    expect(calls).toBe(2);
    expect(failures).toEqual(["boom", "boom"]);
    stop();
  });
});

describe("groupCode", () => {
  const cases = [
    ["123456", "123 456"],
    ["1234567", "1234 567"],
    ["12345678", "1234 5678"],
  ];
  for (const [code, want] of cases) it(code, () => expect(groupCode(code)).toBe(want));
});
