import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { expect, it } from "vitest";

// Names, notes, URLs and error texts come from the server and other members: the page puts
// them into the document only as text.
const MARKUP_SINKS = /dangerouslySetInnerHTML|\.innerHTML|\.outerHTML|insertAdjacentHTML|document\.write|DOMParser|createContextualFragment/;

function sources(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sources(path);
    return /\.(jsx?|mjs)$/.test(entry.name) && !/\.test\.jsx?$/.test(entry.name) ? [path] : [];
  });
}

it("no page source writes markup", () => {
  const root = join(import.meta.dirname, "..", "src");
  const offenders = sources(root).filter((path) => MARKUP_SINKS.test(readFileSync(path, "utf8")));
  expect(offenders).toEqual([]);
});
