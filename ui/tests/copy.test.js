import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeHost } from "./fakeHost.js";

// Each case loads the modules afresh, so the platform name starts as "other".
async function load(platformAnswer) {
  vi.resetModules();
  const host = fakeHost();
  host.reset();
  if (platformAnswer instanceof Error) host.fail("platform", platformAnswer.message);
  else host.answer("platform", platformAnswer);
  host.answer("copy_text", null);
  const platform = await import("../src/shared/platform.js");
  await platform.loadPlatformName();
  return { host, copy: await import("../src/shared/copy.js"), platform };
}

afterEach(() => vi.unstubAllGlobals());

describe("copies", () => {
  it.each([
    ["linux", true],
    ["windows", true],
    [new Error("Command platform not found"), false],
    [42, false],
  ])("platform %s", async (answer, throughBackEnd) => {
    const { host, copy } = await load(answer);
    const writeText = vi.fn(() => Promise.resolve());
    vi.stubGlobal("navigator", { clipboard: { writeText } });
    await copy.copyValue("hunter2", true);
    if (throughBackEnd) {
      expect(host.callsOf("copy_text")).toEqual([{ text: "hunter2", secret: true }]);
      expect(writeText).not.toHaveBeenCalled();
    } else {
      expect(host.callsOf("copy_text")).toEqual([]);
      expect(writeText).toHaveBeenCalledWith("hunter2");
    }
    // Only a back-end copy is cleared, so only then may a toast say so.
    expect(copy.copiesThroughBackEnd()).toBe(throughBackEnd);
  });

  it("fails with the back end's or the browser's error", async () => {
    let { host, copy } = await load("linux");
    host.fail("copy_text", "Could not open the clipboard: busy (os error 5)");
    await expect(copy.copyValue("x", false)).rejects.toBe("Could not open the clipboard: busy (os error 5)");
    ({ copy } = await load(new Error("no")));
    vi.stubGlobal("navigator", { clipboard: { writeText: () => Promise.reject(new Error("denied")) } });
    await expect(copy.copyValue("x", false)).rejects.toThrow("denied");
  });
});
