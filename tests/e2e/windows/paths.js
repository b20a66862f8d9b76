// Where the Windows build's relay program is.
import { join, resolve } from "node:path";
import { repoRoot } from "../harness/paths.js";

export const windowsBuildDir = resolve(
  process.env.LARKSPIRE_WINDOWS_BUILD_DIR ?? join(repoRoot, "build/windows"),
);
export const relayProgramPath = join(windowsBuildDir, "tests/win32/larkspire-relaytest.exe");
// The page build that the Windows program embeds.
export const windowsPageDist = join(windowsBuildDir, "desktop/ui-dist");
export const typingTargetPath = join(windowsBuildDir, "tests/win32/typing_target.exe");
export const fakeMstscPath = join(windowsBuildDir, "tests/win32/fake_mstsc.exe");
