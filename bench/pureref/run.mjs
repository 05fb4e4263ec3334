// Measures the PureRef import of the app's page, served by the real core:
// from a dropped file's bytes to the saved board (the end of `save_board`),
// for a generated board of 300 distinct 1024 × 1024 pictures written once as
// a version 1.10 file and once as a version 2 file. Beside it, in the same
// page and run: `save_image` of the same 300 pictures called directly, one
// after another (the bare stores). Also the longest task the page ran while
// each import was going (the page must stay responsive).
import { createRequire } from "node:module";
import { findBinary, startCore } from "../../ui/e2e/harness.mjs";
import { encodePng, loadPureRefWriters } from "../../ui/e2e/pureRefFixtures.mjs";

const { chromium } = createRequire(new URL("../../ui/package.json", import.meta.url))("playwright-core");

const COUNT = Number(process.env.PUREREF_BENCH_COUNT ?? 300);
const SIDE = 1024;

if (!findBinary()) {
  console.error("pureref benchmark: no plixta executable (run ./scripts/build or set PLIXTA_BUILD_DIR)");
  process.exit(1);
}

const pictures = Array.from({ length: COUNT }, (_, i) => encodePng(SIDE, SIDE, i + 1, { noise: true }));
const pictureBytes = pictures.reduce((n, p) => n + p.length, 0);
const cols = Math.ceil(Math.sqrt(COUNT));
const place = (i) => ({ x: (i % cols) * (SIDE + 40), y: Math.floor(i / cols) * (SIDE + 40) });
const writers = await loadPureRefWriters();
let v1;
let v2;
try {
  v1 = writers.writePureRef1({
    records: pictures.map((png) => ({ png })),
    items: pictures.map((_, i) => ({ kind: "image", id: i + 1, z: i, ...place(i) })),
  });
  v2 = await writers.writePureRef2({
    items: pictures.map((_, i) => ({ id: i + 1, z: i, transform: place(i) })),
    pictures: pictures.map((data, i) => ({ id: 1000 + i, width: SIDE, height: SIDE, data })),
    pictureItems: pictures.map((_, i) => ({ id: i + 1, image: 1000 + i })),
  });
} finally {
  await writers.close();
}
console.log(`${COUNT} pictures of ${SIDE} px, ${(pictureBytes / 1048576).toFixed(1)} MB of PNG; files: 1.10 ${(v1.length / 1048576).toFixed(1)} MB, 2.1 ${(v2.length / 1048576).toFixed(1)} MB`);

const core = await startCore({ timeoutMs: 60_000 });
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium", args: ["--no-sandbox"] });
try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.goto(core.url);
  await page.getByTestId("sidebar").waitFor();
  await page.evaluate(() => {
    window.__longTasks = [];
    new PerformanceObserver((list) => window.__longTasks.push(...list.getEntries().map((e) => ({ start: e.startTime, duration: e.duration })))).observe({ type: "longtask", buffered: true });
    // The end of the import: the answer of its save_board.
    const original = window.fetch;
    window.__saved = [];
    window.fetch = async (...args) => {
      const answer = await original(...args);
      if (String(args[0]).includes("/ipc/save_board")) window.__saved.push(performance.now());
      return answer;
    };
  });
  // Bytes reach the page as the answers of requests that never leave the browser.
  const served = new Map();
  await page.route("**/__bench/**", (route) => route.fulfill({ body: Buffer.from(served.get(new URL(route.request().url()).pathname)) }));
  const send = async (name, bytes) => {
    served.set(`/__bench/${name}`, bytes);
    await page.evaluate(async (name) => (window[name] = new Uint8Array(await (await fetch(`/__bench/${name}`)).arrayBuffer())), name);
    served.delete(`/__bench/${name}`);
  };

  // The bare stores: save_image of every picture, one after another.
  for (const [i, p] of pictures.entries()) await send(`__picture${i}`, p);
  const storeAll = () => page.evaluate(async (count) => {
    const start = performance.now();
    for (let i = 0; i < count; i++) {
      const response = await fetch("/ipc/save_image", {
        method: "POST",
        headers: { "Content-Type": "application/octet-stream", "x-image-id": crypto.randomUUID(), "x-image-format": "original", "x-background-conversion": "false" },
        body: window[`__picture${i}`],
      });
      if (!response.ok) throw new Error(await response.text());
    }
    return performance.now() - start;
  }, COUNT);
  const bare = await storeAll();

  // An open board to drop the files on (the first-run welcome offers one).
  const welcome = page.getByRole("button", { name: "Start with an empty board" });
  if (await welcome.isVisible()) {
    await welcome.click();
  } else {
    await page.getByTestId("new-board").click();
    await page.getByLabel("New board name").fill("Drop target");
    await page.getByLabel("New board name").press("Enter");
  }
  await page.locator('[data-testid="canvas-slot"][data-board-id]').waitFor();

  // PUREREF_BENCH_PROFILE=1 prints where the page spent its time during each import.
  const cdp = process.env.PUREREF_BENCH_PROFILE ? await context.newCDPSession(page) : null;
  if (cdp) await cdp.send("Profiler.enable");
  const importOnce = async (label, bytes) => {
    await send("__pur", bytes);
    if (cdp) await cdp.send("Profiler.start");
    const result = await page.evaluate(async () => {
      const saves = window.__saved.length;
      const transfer = new DataTransfer();
      transfer.items.add(new File([window.__pur], "Benchmark board.pur"));
      delete window.__pur;
      const target = document.querySelector('[data-testid="canvas-slot"]');
      const init = { bubbles: true, cancelable: true, dataTransfer: transfer, clientX: 600, clientY: 400 };
      const start = performance.now();
      target.dispatchEvent(new DragEvent("dragover", init));
      target.dispatchEvent(new DragEvent("drop", init));
      while (window.__saved.length === saves) await new Promise((r) => setTimeout(r, 20));
      const end = window.__saved[saves];
      const during = window.__longTasks.filter((t) => t.start + t.duration > start && t.start < end);
      return { ms: end - start, longest: Math.max(0, ...during.map((t) => t.duration)), longTasks: during.length };
    });
    if (cdp) {
      const { profile } = await cdp.send("Profiler.stop");
      const self = new Map();
      const total = profile.samples.length;
      const counts = new Map();
      for (const id of profile.samples) counts.set(id, (counts.get(id) ?? 0) + 1);
      for (const node of profile.nodes) {
        const key = `${node.callFrame.functionName || "(anonymous)"} ${node.callFrame.url.split("/").pop()}:${node.callFrame.lineNumber}`;
        self.set(key, (self.get(key) ?? 0) + (counts.get(node.id) ?? 0));
      }
      const top = [...self].sort((a, b) => b[1] - a[1]).slice(0, 12);
      for (const [key, n] of top) console.log(`  ${((100 * n) / total).toFixed(1)}%  ${key}`);
    }
    // Let the new board open and its toast go before the next run.
    await page.getByText("Imported “Benchmark board”").first().waitFor({ timeout: 120_000 });
    await page.waitForTimeout(1000);
    console.log(
      `import ${label}: ${result.ms.toFixed(0)} ms   bare stores: ${bare.toFixed(0)} ms   ratio ${(result.ms / bare).toFixed(2)}x (target ≤ 1.3x)   ` +
        `longest task during the import ${result.longest.toFixed(0)} ms (${result.longTasks} over 50 ms; target ≤ 200 ms)`,
    );
  };
  await importOnce("1.10", v1);
  await importOnce("2.1 (first version 2 file: loads SQLite)", v2);
  await importOnce("2.1", v2);
  // The stores slow down as the images folder fills; the same bare stores once more show by how much.
  console.log(`bare stores again after the imports: ${(await storeAll()).toFixed(0)} ms`);
} finally {
  await browser.close();
  await core.stop();
}
