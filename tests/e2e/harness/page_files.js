// The built page: exactly index.html, one script and one stylesheet under /assets/.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { pagePolicy } from "./policy.js";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
};

export function loadPageFiles(dist) {
  const assets = readdirSync(join(dist, "assets"));
  const script = assets.find((name) => name.endsWith(".js"));
  if (!script || assets.length !== 2) {
    throw new Error(`${dist} is not a page build (assets: ${assets.join(", ")})`);
  }
  const files = new Map();
  for (const path of ["/index.html", ...assets.map((name) => `/assets/${name}`)]) {
    files.set(path, {
      body: readFileSync(join(dist, path)),
      type: TYPES[path.slice(path.lastIndexOf("."))],
    });
  }
  return { files, policy: pagePolicy(dist) };
}
