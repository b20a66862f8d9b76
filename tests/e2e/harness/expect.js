// Waiting assertions on locators (playwright-core has no test runner of its own): each polls
// until it holds or its time is up, then fails with what it saw last.
import assert from "node:assert/strict";

const TIMEOUT_MS = 15_000;
const POLL_MS = 50;

/** Polls read() until accept(value) holds; returns that value. */
export async function eventually(read, accept, what, timeout = TIMEOUT_MS) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await read();
      if (accept(last)) return last;
    } catch (failure) {
      last = failure;
    }
    if (Date.now() > end) assert.fail(`timed out waiting for ${what}; last seen: ${String(last)}`);
    await new Promise((resolve) => setTimeout(resolve, POLL_MS));
  }
}

const matches = (text, expected) =>
  expected instanceof RegExp ? expected.test(text) : text === expected;

export function expect(locator, timeout = TIMEOUT_MS) {
  const text = async () => ((await locator.count()) === 1 ? (await locator.textContent()).trim() : null);
  return {
    toHaveCount: (count) =>
      eventually(() => locator.count(), (n) => n === count, `${count} of ${locator}`, timeout),
    toHaveText: (expected) =>
      eventually(text, (t) => t !== null && matches(t, expected), `${locator} to read ${expected}`, timeout),
    toContainText: (part) =>
      eventually(text, (t) => t !== null && t.includes(part), `${locator} to contain ${part}`, timeout),
    toHaveValue: (expected) =>
      eventually(() => locator.inputValue(), (v) => matches(v, expected), `${locator} = ${expected}`, timeout),
    toBeVisible: () => locator.first().waitFor({ state: "visible", timeout }),
    toBeHidden: () =>
      eventually(() => locator.count(), (n) => n === 0, `${locator} to be gone`, timeout),
  };
}
