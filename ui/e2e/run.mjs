// Runs every ui/e2e/*.e2e.mjs with node's built-in test runner, several files
// at once (PLIXTA_E2E_JOBS, default half the processors, at least 2 and at
// most 4): each file starts its own core on a free port with its own data
// root and its own browser, so files share nothing. The exit code is non-zero
// when any test fails, when no file is found, or when there is no executable
// to test (a missing build fails instead of skipping every test). Extra
// arguments go to `node --test`.
import { spawnSync } from "node:child_process";
import { readdirSync } from "node:fs";
import { availableParallelism } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { findBinary } from "./harness.mjs";

const here = fileURLToPath(new URL(".", import.meta.url));
const files = readdirSync(here)
  .filter((name) => name.endsWith(".e2e.mjs"))
  .sort()
  .map((name) => join(here, name));
if (files.length === 0) {
  console.error("no end-to-end tests found in", here);
  process.exit(1);
}
if (!findBinary()) {
  console.error("no plixta executable to test: run ./scripts/build first or set PLIXTA_BIN");
  process.exit(1);
}
const jobs = Number(process.env.PLIXTA_E2E_JOBS) || Math.max(2, Math.min(4, Math.floor(availableParallelism() / 2)));
const result = spawnSync(process.execPath, ["--test", `--test-concurrency=${jobs}`, ...process.argv.slice(2), ...files], {
  stdio: "inherit",
});
process.exit(result.status ?? 1);
