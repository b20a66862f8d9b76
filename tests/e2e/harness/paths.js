// Where the programs, the built page and the outputs of the browser tests are.
import { fileURLToPath } from "node:url";
import { dirname, join, resolve } from "node:path";

const here = dirname(fileURLToPath(import.meta.url));

export const repoRoot = resolve(here, "../../..");
export const buildDir = resolve(process.env.LARKSPIRE_BUILD_DIR ?? join(repoRoot, "build/default"));
export const pagehostPath = join(buildDir, "tests/larkspire-pagehost");
export const devserverPath = join(buildDir, "tests/larkspire-devserver");
export const pagepolicyPath = join(buildDir, "tests/larkspire-pagepolicy");
export const pageDist = resolve(process.env.LARKSPIRE_PAGE_DIST ?? join(repoRoot, "ui/dist"));
export const screenshotDir = join(buildDir, "e2e-screenshots");
export const chromiumPath = process.env.LARKSPIRE_CHROMIUM ?? "/usr/bin/chromium";
