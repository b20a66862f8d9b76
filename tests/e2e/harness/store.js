// Reads from a page host's local store, for what the page does not show.
import { execFileSync } from "node:child_process";
import { join } from "node:path";

export function vaultKeyVersions(dataDir) {
  const out = execFileSync(
    "sqlite3",
    ["-readonly", join(dataDir, "larkspire.db"), "SELECT id, key_version FROM vaults ORDER BY id"],
    { encoding: "utf8" },
  );
  return new Map(
    out
      .trim()
      .split("\n")
      .filter((line) => line !== "")
      .map((line) => {
        const [id, version] = line.split("|");
        return [id, Number(version)];
      }),
  );
}
