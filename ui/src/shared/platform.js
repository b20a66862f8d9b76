import { callCommand } from "./commands.js";

let name = "other";

/** "windows", "linux" or "other" (when the shell did not answer). */
export function platformName() {
  return name;
}

/** Asks the back end once at start; any failure keeps "other". */
export async function loadPlatformName() {
  try {
    const answer = await callCommand("platform");
    if (typeof answer === "string") name = answer;
  } catch {
    // stays "other"
  }
  return name;
}

/** Platforms whose back end has the desktop integrations (Auto-type, Connect). */
export function hasIntegrations() {
  return name === "windows" || name === "linux";
}
