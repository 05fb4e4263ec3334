// Runs every ui/e2e/*.e2e.mjs with node's built-in test runner; the exit code
// is non-zero when any test fails. Extra arguments go to `node --test`.
import { spawnSync } from "node:child_process";
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const here = fileURLToPath(new URL(".", import.meta.url));
const files = readdirSync(here)
  .filter((name) => name.endsWith(".e2e.mjs"))
  .sort()
  .map((name) => join(here, name));
if (files.length === 0) {
  console.error("no end-to-end tests found in", here);
  process.exit(1);
}
const result = spawnSync(process.execPath, ["--test", "--test-concurrency=1", ...process.argv.slice(2), ...files], {
  stdio: "inherit",
});
process.exit(result.status ?? 1);
