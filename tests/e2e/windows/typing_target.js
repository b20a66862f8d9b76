// The stand-in window that auto-type types into (tests/win32/stand_ins/typing_target.cpp),
// under Wine: in front once started; closed, it tells what it received.
import { spawn } from "node:child_process";
import { onLines } from "../harness/lines.js";
import { typingTargetPath } from "./paths.js";

const running = new Set();

/** Ends the targets a failed test left open. */
export function endTypingTargets() {
  for (const child of running) child.kill("SIGKILL");
}

export async function openTypingTarget(program, title) {
  const child = spawn("wine", [typingTargetPath, title], { stdio: ["ignore", "pipe", "ignore"] });
  running.add(child);
  const lines = [];
  let heard;
  // Its standard output is a console's: lines end in CR LF.
  onLines(child.stdout, (line) => {
    lines.push(line.replace(/\r$/, ""));
    heard?.();
  });
  let exited = false;
  child.once("exit", () => {
    running.delete(child);
    exited = true;
    heard?.();
  });
  const next = async (count) => {
    while (lines.length < count) {
      if (exited) throw new Error(`the typing target ended after: ${lines.join(" | ")}`);
      await new Promise((resolve) => (heard = resolve));
    }
    return lines[count - 1];
  };
  const ready = await next(1);
  if (ready !== "ready") throw new Error(`the typing target says: ${ready}`);
  return {
    /** Closes the window; what it received, Enter as \r. */
    async close() {
      await program.control("close_window", { title });
      return JSON.parse(await next(2)).typed;
    },
  };
}
