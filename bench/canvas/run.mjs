// Measures the canvas on a generated board of 10,000 mixed elements: frame
// time while panning at zoom 1 and 0.1, hit testing on pointer moves, and the
// time to the first full frame. Each frame figure is printed beside the same
// scene drawn by a bare loop of fillRect/drawImage calls in the same page.
import { createRequire } from "node:module";
import { buildCanvasTestPage, serveCanvasTestPage } from "../../ui/canvas/dev/serve.mjs";

// playwright-core lives in the UI package's dependencies.
const { chromium } = createRequire(new URL("../../ui/package.json", import.meta.url))("playwright-core");

const COUNT = Number(process.env.CANVAS_BENCH_COUNT ?? 10000);
const FRAMES = 120;

const quantiles = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { median: at(0.5), p95: at(0.95) };
};
const fmt = (ms) => `${ms.toFixed(3)} ms`;

buildCanvasTestPage();
const server = await serveCanvasTestPage();
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium", args: ["--no-sandbox", "--enable-gpu-rasterization", "--ignore-gpu-blocklist"] });
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
  await page.goto(`${server.url}?fresh=1&board=generated&count=${COUNT}`);
  await page.waitForFunction(() => window.__canvasTest?.firstFrameAt() !== null, null, { timeout: 60000 });
  const firstFrame = await page.evaluate(() => window.__canvasTest.firstFrameAt());

  const measure = (zoom) => page.evaluate(([zoom, frames]) => {
    const t = window.__canvasTest;
    const handle = t.canvas();
    const canvas = handle.getCanvasElement();
    t.doc.setViewport({ zoom, panX: 0, panY: 0 });
    handle.renderNow();
    const sample = (step) => {
      const times = [];
      for (let i = 0; i < frames; i++) {
        const start = performance.now();
        step(i);
        // Reading a pixel forces the drawing to complete before the clock stops.
        canvas.getContext("2d").getImageData(0, 0, 1, 1);
        times.push(performance.now() - start);
      }
      return times;
    };
    const ours = sample(() => {
      handle.panBy(7, 3);
      handle.renderNow();
    });
    // The same scene by a bare loop: every element as one fillRect or drawImage, no culling.
    const ctx = canvas.getContext("2d");
    const elements = t.doc.getState().elements;
    const bare = sample(() => {
      const v = t.doc.getState().viewport;
      t.doc.setViewport({ panX: v.panX - 7 / v.zoom, panY: v.panY - 3 / v.zoom });
      const s = v.zoom;
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(0, 0, canvas.width, canvas.height);
      ctx.setTransform(s, 0, 0, s, -v.panX * s + canvas.width / 2, -v.panY * s + canvas.height / 2);
      for (const el of elements) {
        const img = el.type === "image" ? t.images.get(el.src) : undefined;
        if (img) ctx.drawImage(img, el.x, el.y, el.width, el.height);
        else {
          ctx.fillStyle = el.color ?? "#F2DD9D";
          ctx.fillRect(el.x, el.y, el.width, el.height);
        }
      }
    });
    return { ours, bare };
  }, [zoom, FRAMES]);

  const hit = await page.evaluate(() => {
    const t = window.__canvasTest;
    t.doc.setViewport({ zoom: 1, panX: 0, panY: 0 });
    t.hitTest(0, 0); // builds the index for this element list once
    const times = [];
    let seed = 7;
    const rand = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
    // The page clock is coarse (0.1 ms), so each sample times a batch of 50 tests.
    for (let i = 0; i < 200; i++) {
      const points = Array.from({ length: 50 }, () => [rand() * 16000 - 8000, rand() * 16000 - 8000]);
      const start = performance.now();
      for (const [x, y] of points) t.hitTest(x, y);
      times.push((performance.now() - start) / 50);
    }
    return times;
  });

  console.log(`canvas benchmark, ${COUNT} elements, 1280x800, headless Chromium`);
  for (const zoom of [1, 0.1]) {
    const { ours, bare } = await measure(zoom);
    const a = quantiles(ours), b = quantiles(bare);
    console.log(`pan frame @ zoom ${zoom}: median ${fmt(a.median)}  p95 ${fmt(a.p95)}   | bare loop: median ${fmt(b.median)}  p95 ${fmt(b.p95)}   ratio p95 ${(a.p95 / b.p95).toFixed(2)}x`);
  }
  const h = quantiles(hit);
  console.log(`hit test on pointer move: median ${fmt(h.median)}  p95 ${fmt(h.p95)}`);
  console.log(`first full frame after opening: ${fmt(firstFrame)} (from navigation start)`);
} finally {
  await browser.close();
  await server.close();
}
