// The content-security policy that the program sends with the page, asked of the program's own
// code (larkspire-pagepolicy) for the page build in dist.
import { execFileSync } from "node:child_process";
import { pagepolicyPath } from "./paths.js";

export function pagePolicy(dist) {
  return execFileSync(pagepolicyPath, [dist], { encoding: "utf8" }).trim();
}
