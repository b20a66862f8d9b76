// The Windows program at 150 % scaling: window `main` and its page in logical pixels, at its
// default size and at its least one. Runs after program.test.js, on its data (a locked vault).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { after, afterEach, before, test } from "node:test";
import { chromium } from "playwright-core";
import { CHROMIUM_FLAGS } from "../harness/browser.js";
import { eventually, expect } from "../harness/expect.js";
import { chromiumPath } from "../harness/paths.js";
import { WindowsProgram } from "./program.js";

const DESKTOP_KEY = "HKCU\\Control Panel\\Desktop";
const SIZE = { width: 1100, height: 720 }; // window `main`'s page, logical pixels
const LEAST = { width: 820, height: 520 };

let browser;
let app;

function scaleTo(dpi) {
  execFileSync("wine", ["reg", "add", DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d",
    String(dpi), "/f"], { stdio: "ignore" });
}

before(async () => {
  scaleTo(144);
  browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args: CHROMIUM_FLAGS });
  app = await WindowsProgram.start(browser);
});

after(async () => {
  if (app) assert.equal(await app.quit(), 0);
  await browser?.close();
  scaleTo(96);
});

afterEach(() => {
  assert.deepEqual(app.dialogs, []);
  assert.deepEqual(app.problems, []);
});

const pageSize = () =>
  app.page.evaluate(() => ({
    width: window.innerWidth,
    height: window.innerHeight,
    ratio: window.devicePixelRatio,
    overflows: document.documentElement.scrollWidth > window.innerWidth,
  }));

test("at 150 % the window is scaled and its page keeps its logical size", async () => {
  const state = await app.control("window");
  assert.equal(state.dpi, 144);
  assert.deepEqual([state.width, state.height], [SIZE.width * 1.5, SIZE.height * 1.5]);
  await expect(app.page.getByText("Unlock your vault")).toBeVisible();
  assert.deepEqual(await pageSize(), { ...SIZE, ratio: 1.5, overflows: false });
  await app.screenshot("10-scaled-150");
});

test("at its least size the page still fits its window", async () => {
  const state = await app.control("window");
  assert.ok(state.min_width > LEAST.width * 1.5 && state.min_height > LEAST.height * 1.5,
    `least outer size ${state.min_width} x ${state.min_height} holds the least page`);
  await app.control("resize", { width: state.min_width, height: state.min_height });
  const resized = await eventually(() => app.control("window"), (s) => s.width < state.width,
    "the window resized");
  assert.deepEqual([resized.width, resized.height], [LEAST.width * 1.5, LEAST.height * 1.5]);
  await eventually(pageSize, (size) => size.width === LEAST.width, "the page resized");
  assert.deepEqual(await pageSize(), { ...LEAST, ratio: 1.5, overflows: false });
  await expect(app.page.getByRole("button", { name: "Unlock" })).toBeVisible();
  await app.screenshot("11-least-size-150");
});
