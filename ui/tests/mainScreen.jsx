// Renders the main screen against the fake back end, with the item components replaced by
// stand-ins that record the props they get.
import { act, render, screen, waitFor } from "@testing-library/preact";
import { expect, vi } from "vitest";
import { MainScreen } from "../src/main/MainScreen.jsx";
import { backEnd, ONLINE } from "./fixtures.js";
import { resetItemProps } from "./itemProbe.js";

/** Opens the main screen; with fake timers, pass fakeTimers so waiting uses them. */
export async function openMain({ status = ONLINE, fakeTimers = false, ...lists } = {}) {
  const host = backEnd(lists);
  resetItemProps();
  const onLocked = vi.fn();
  const view = render(<MainScreen status={status} onLocked={onLocked} />);
  if (fakeTimers) await flush(200);
  else await waitFor(() => expect(host.callsOf("list_items")).toHaveLength(1));
  await flushPromises();
  return { host, onLocked, view };
}

export async function flushPromises() {
  await act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });
}

/** Runs due fake timers and the promises they start. */
export async function flush(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

export const button = (name) => screen.getByRole("button", { name });
export const entryNames = () =>
  [...document.querySelectorAll(".item-entry .item-name")].map((node) => node.textContent);
