import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/preact";
import { Toast } from "../src/main/Toast.jsx";
import { useToast } from "../src/main/useToast.js";
import { OFFLINE } from "./fixtures.js";
import { button, flush, openMain } from "./mainScreen.jsx";

let visibility = "visible";
Object.defineProperty(document, "visibilityState", { configurable: true, get: () => visibility });

function setVisibility(state) {
  visibility = state;
  act(() => {
    document.dispatchEvent(new Event("visibilitychange"));
  });
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "requestAnimationFrame", "cancelAnimationFrame", "Date", "performance"] });
  visibility = "visible";
});
afterEach(() => vi.useRealTimers());

const toast = () => document.querySelector(".toast");

describe("page sync", () => {
  it("runs every 60 s and on each focus while online, then reloads the lists", async () => {
    const { host } = await openMain({ fakeTimers: true });
    expect(host.callsOf("sync")).toHaveLength(0);
    await flush(59_000);
    expect(host.callsOf("sync")).toHaveLength(0);
    await flush(1_000);
    expect(host.callsOf("sync")).toHaveLength(1);
    expect(host.callsOf("list_items")).toHaveLength(2);
    act(() => {
      window.dispatchEvent(new Event("focus"));
    });
    await flush();
    expect(host.callsOf("sync")).toHaveLength(2);
    await flush(60_000);
    expect(host.callsOf("sync")).toHaveLength(3);
  });

  it("sends nothing while offline", async () => {
    const { host } = await openMain({ status: OFFLINE, fakeTimers: true });
    act(() => {
      window.dispatchEvent(new Event("focus"));
    });
    await flush(180_000);
    expect(host.callsOf("sync")).toHaveLength(0);
    expect(host.callsOf("list_items")).toHaveLength(1);
  });

  it("a failed sync shows its error toast and still reloads the lists", async () => {
    const { host } = await openMain({ fakeTimers: true });
    host.fail("sync", "network error: timed out");
    fireEvent.click(button("Sync"));
    await flush();
    expect(toast().textContent).toBe("network error: timed out");
    expect(host.callsOf("list_items")).toHaveLength(2);
    expect(button("Sync").disabled).toBe(false);
  });

  it("the Sync button reads Syncing… and is disabled while it runs; the timer still syncs", async () => {
    const { host } = await openMain({ fakeTimers: true });
    let answer;
    host.answer("sync", () => new Promise((resolve) => (answer = resolve)));
    fireEvent.click(button("Sync"));
    await flush();
    expect(button("Syncing…").disabled).toBe(true);
    await flush(60_000);
    expect(host.callsOf("sync")).toHaveLength(2);
    answer(null);
    await flush();
    expect(button("Sync").disabled).toBe(false);
  });

  it("the timer and the focus watch end when the screen closes", async () => {
    const { host, view } = await openMain({ fakeTimers: true });
    view.unmount();
    await flush(200);
    act(() => {
      window.dispatchEvent(new Event("focus"));
    });
    await flush(120_000);
    expect(host.callsOf("sync")).toHaveLength(0);
  });
});

describe("lock on return", () => {
  it.each([
    ["119 s hidden keeps the screen", [119_000], false],
    ["121 s hidden locks", [121_000], true],
    ["only the last hidden stretch counts", [100_000, 100_000], false],
  ])("%s", async (_, stretches, locks) => {
    const { host, onLocked } = await openMain({ fakeTimers: true });
    host.fail("lock", "already locked");
    for (const ms of stretches) {
      setVisibility("hidden");
      await flush(ms);
      setVisibility("visible");
      await flush();
    }
    expect(host.callsOf("lock")).toHaveLength(locks ? 1 : 0);
    expect(onLocked).toHaveBeenCalledTimes(locks ? 1 : 0);
  });
});

function ToastHarness() {
  const { toast, notify, dismiss } = useToast();
  return (
    <div>
      <button type="button" onClick={() => notify("first")}>first</button>
      <button type="button" onClick={() => notify("second")}>second</button>
      <button type="button" onClick={() => notify("broken", "error")}>broken</button>
      <Toast toast={toast} onDismiss={dismiss} />
    </div>
  );
}

describe("toasts", () => {
  it("an info toast goes after 3 s; a newer one gets its own full 3 s", async () => {
    render(<ToastHarness />);
    fireEvent.click(button("first"));
    await flush(2_000);
    fireEvent.click(button("second"));
    await flush(2_999);
    expect(toast().textContent).toBe("second");
    expect(toast().className).toBe("toast info");
    await flush(1);
    expect(toast()).toBeNull();
  });

  it("an error toast stays until clicked, and replaces an info toast's timer", async () => {
    render(<ToastHarness />);
    fireEvent.click(button("first"));
    fireEvent.click(button("broken"));
    await flush(60_000);
    expect(toast().textContent).toBe("broken");
    expect(toast().className).toBe("toast error");
    fireEvent.click(toast());
    expect(toast()).toBeNull();
  });

  it("a click removes an info toast at once", async () => {
    render(<ToastHarness />);
    fireEvent.click(button("first"));
    fireEvent.click(screen.getByRole("status"));
    expect(toast()).toBeNull();
  });
});
