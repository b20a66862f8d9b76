import { callCommand } from "./commands.js";
import { inShell } from "./host.js";
import { platformName } from "./platform.js";

/** True when copies go through the back end (secret copies are then cleared after 30 s). */
export function copiesThroughBackEnd() {
  return inShell && platformName() !== "other";
}

/** Copies a text; secret copies through the back end stay out of history and are cleared. */
export async function copyValue(text, secret) {
  if (copiesThroughBackEnd()) {
    await callCommand("copy_text", { text, secret: Boolean(secret) });
    return;
  }
  await navigator.clipboard.writeText(text);
}

