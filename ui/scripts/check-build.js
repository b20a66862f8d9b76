// Checks that a build holds exactly index.html, one hashed script and one hashed stylesheet,
// and that the document has no inline script.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative } from "node:path";

const root = process.argv[2] ?? "dist";

function listFiles(folder) {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    return statSync(path).isDirectory() ? listFiles(path) : [relative(root, path)];
  });
}

const problems = [];
const files = listFiles(root).sort();
const script = files.filter((f) => /^assets\/index-[\w-]+\.js$/.test(f));
const style = files.filter((f) => /^assets\/index-[\w-]+\.css$/.test(f));
if (files.length !== 3 || !files.includes("index.html") || script.length !== 1 || style.length !== 1) {
  problems.push(`expected index.html, assets/index-{hash}.js and assets/index-{hash}.css, got ${files.join(", ")}`);
}

const html = readFileSync(join(root, "index.html"), "utf8");
const scripts = [...html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/g)];
if (scripts.length !== 1) problems.push(`expected one script element, got ${scripts.length}`);
for (const [, attributes, body] of scripts) {
  if (body.trim() !== "") problems.push("the document has an inline script");
  if (!/type="module"/.test(attributes) || !/crossorigin/.test(attributes)) {
    problems.push(`script element lacks type=module or crossorigin: ${attributes}`);
  }
}
if (!/<link rel="stylesheet" crossorigin href="\/assets\/index-[\w-]+\.css">/.test(html)) {
  problems.push("the stylesheet link is missing or lacks crossorigin");
}
if (/modulepreload/.test(html)) problems.push("the document has a module preload");
if (/\son[a-z]+=/i.test(html)) problems.push("the document has an inline event handler");

if (problems.length > 0) {
  for (const problem of problems) console.error(`check-build: ${problem}`);
  process.exit(1);
}
console.log(`check-build: ${files.join(", ")}`);
