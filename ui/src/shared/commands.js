import { hostInvoke, hostListen, inShell } from "./host.js";

export const OUTSIDE_SHELL = "Larkspire must run as the desktop app";

/** Runs a back-end command; fails with its error text. */
export function callCommand(name, args) {
  if (!inShell) return Promise.reject(new Error(OUTSIDE_SHELL));
  return hostInvoke(name, args ?? {});
}

/** Subscribes to a back-end event; returns the function that ends the subscription. */
export function onEvent(name, handler) {
  if (!inShell) return () => {};
  return hostListen(name, handler);
}

/** The text to show for any failure. */
export function errorText(failure) {
  if (typeof failure === "string") return failure;
  if (failure instanceof Error) return failure.message;
  return String(failure);
}
