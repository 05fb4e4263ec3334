// Measures, over several runs, the time from spawning `plixta --serve` to the
// first contentful paint of the application shell in Chromium, and reports
// the raw and gzip size of the initial bundle (the files index.html names)
// beside what the page really fetched before its first paint (index.html's
// files and every chunk, font and style they pull in before that paint, as
// the browser's resource timing records them).
//
// With PLIXTA_BENCH_REFERENCE_BIN (another build of plixta, for example one
// embedding an older UI bundle, with PLIXTA_BENCH_REFERENCE_DIST its bundle
// folder) the reference runs alternate with the measured ones in this process,
// so that both figures see the same machine load.
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { existsSync, readFileSync } from "node:fs";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { fileURLToPath } from "node:url";

const repo = fileURLToPath(new URL("../..", import.meta.url));
const require = createRequire(join(repo, "ui/package.json"));
const { chromium } = require("playwright-core");
const RUNS = Number(process.env.PLIXTA_BENCH_RUNS ?? 5);

const binary = [process.env.PLIXTA_BIN, join(process.env.PLIXTA_BUILD_DIR ?? join(repo, "build"), "plixta")].find((p) => p && existsSync(p));
if (!binary) {
  console.log("ui_shell: no plixta executable built; skipped");
  process.exit(0);
}

function initialBundle(dist) {
  const html = readFileSync(join(dist, "index.html"));
  const files = [...html.toString().matchAll(/(?:src|href)="\/?([^"]+\.(?:js|css))"/g)].map((m) => m[1]);
  let raw = html.length;
  let gzip = gzipSync(html).length;
  for (const file of files) {
    const bytes = readFileSync(join(dist, file));
    raw += bytes.length;
    gzip += gzipSync(bytes).length;
  }
  return { files: files.length + 1, raw, gzip };
}

async function firstPaintOnce(browser, binary) {
  const home = mkdtempSync(join(tmpdir(), "plixta-bench-"));
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, "data"), XDG_STATE_HOME: join(home, "state") };
  // The page exists before the process starts, so only the core's start-up,
  // the page load and the shell's render are measured.
  const page = await browser.newPage();
  await page.goto("about:blank");
  const started = Date.now();
  const child = spawn(binary, ["--serve", "--port", "0"], { env, stdio: ["ignore", "pipe", "pipe"] });
  try {
    const url = await new Promise((resolve, reject) => {
      let out = "";
      const onData = (chunk) => {
        out += chunk;
        const m = /Plixta is serving on (\S+)/.exec(out);
        if (m) resolve(m[1]);
      };
      child.stdout.on("data", onData);
      child.stderr.on("data", onData);
      child.on("exit", (code) => reject(new Error(`core exited with ${code}: ${out}`)));
    });
    await page.goto(url);
    await page.getByTestId("app-shell").waitFor();
    const paint = await page.evaluate(
      () =>
        new Promise((resolve) => {
          const find = () => performance.getEntriesByName("first-contentful-paint")[0];
          const entry = find();
          if (entry) return resolve(performance.timeOrigin + entry.startTime);
          new PerformanceObserver(() => {
            const e = find();
            if (e) resolve(performance.timeOrigin + e.startTime);
          }).observe({ type: "paint", buffered: true });
        }),
    );
    const loaded = await page.evaluate((paintAt) => {
      const paintStart = paintAt - performance.timeOrigin;
      const navigation = performance.getEntriesByType("navigation")[0];
      const entries = [navigation, ...performance.getEntriesByType("resource")].filter(
        (e) => e && e.startTime < paintStart,
      );
      return entries.map((e) => ({
        name: new URL(e.name).pathname,
        raw: e.decodedBodySize,
        sent: e.encodedBodySize,
        done: e.responseEnd <= paintStart,
      }));
    }, paint);
    return { time: paint - started, loaded };
  } finally {
    await page.close();
    child.kill("SIGTERM");
    rmSync(home, { recursive: true, force: true });
  }
}

const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium", args: ["--no-sandbox"] });
try {
  const subjects = [{ name: "ui_shell", binary, dist: process.env.PLIXTA_UI_DIST ?? join(repo, "ui/dist") }];
  const reference = process.env.PLIXTA_BENCH_REFERENCE_BIN;
  if (reference && existsSync(reference)) subjects.push({ name: "ui_shell_reference", binary: reference, dist: process.env.PLIXTA_BENCH_REFERENCE_DIST });
  for (const subject of subjects) {
    await firstPaintOnce(browser, subject.binary); // warm the disk cache
    subject.times = [];
  }
  for (let i = 0; i < RUNS; i += 1) {
    for (const subject of subjects) {
      const run = await firstPaintOnce(browser, subject.binary);
      subject.times.push(run.time);
      subject.loaded = run.loaded;
    }
  }
  for (const { name, times, dist, loaded } of subjects) {
    times.sort((a, b) => a - b);
    const median = times[Math.floor(times.length / 2)];
    console.log(`${name}/process_start_to_first_paint  median ${median.toFixed(0)} ms  (min ${times[0].toFixed(0)}, max ${times.at(-1).toFixed(0)}, ${RUNS} runs)`);
    const kib = (n) => (n / 1024).toFixed(1);
    const sum = (list, key) => list.reduce((total, e) => total + e[key], 0);
    const scripts = loaded.filter((e) => e.name.endsWith(".js"));
    console.log(
      `${name}/first_paint_loads             ${kib(sum(loaded, "raw"))} KiB raw, ${kib(sum(loaded, "sent"))} KiB sent, ${loaded.length} files (${scripts.length} scripts, ${kib(sum(scripts, "raw"))} KiB raw), ${loaded.filter((e) => !e.done).length} still loading at the paint`,
    );
    for (const e of loaded) console.log(`  ${e.name}  ${kib(e.raw)} KiB raw, ${kib(e.sent)} KiB sent${e.done ? "" : "  (not finished at the paint)"}`);
    if (!dist) continue;
    const bundle = initialBundle(dist);
    console.log(`${name}/initial_bundle                ${(bundle.raw / 1024).toFixed(1)} KiB raw, ${(bundle.gzip / 1024).toFixed(1)} KiB gzip, ${bundle.files} files`);
  }
} finally {
  await browser.close();
}
