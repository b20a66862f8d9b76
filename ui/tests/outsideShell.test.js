import { describe, expect, it, vi } from "vitest";

// Loads the page modules as they are when no shell interface exists.
async function loadWithoutHost() {
  const saved = window.larkspireHost;
  delete window.larkspireHost;
  vi.resetModules();
  try {
    return {
      commands: await import("../src/shared/commands.js"),
      copy: await import("../src/shared/copy.js"),
      platform: await import("../src/shared/platform.js"),
    };
  } finally {
    window.larkspireHost = saved;
  }
}

describe("outside the shell", () => {
  it("fails commands at once, subscribes to nothing and copies to the browser clipboard", async () => {
    const { commands, copy, platform } = await loadWithoutHost();
    await expect(commands.callCommand("status")).rejects.toThrow(
      "Larkspire must run as the desktop app",
    );
    expect(commands.onEvent("locked", () => {})).toBeTypeOf("function");
    expect(await platform.loadPlatformName()).toBe("other");

    const writeText = vi.fn(() => Promise.resolve());
    vi.stubGlobal("navigator", { clipboard: { writeText } });
    await copy.copyValue("hunter2", true);
    expect(writeText).toHaveBeenCalledWith("hunter2");
    vi.unstubAllGlobals();
  });
});
