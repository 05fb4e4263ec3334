// Measures the canvas of the app's board page, served by the real core, on a
// generated board of 10,000 mixed elements whose images are stored through
// save_image: frame time while panning at zoom 1 and 0.1, a still frame
// redrawn at a new far zoom, real wheel zoom steps and the first frame of a
// wheel pan far out (with the longest task), hit testing on pointer moves,
// and the time from opening the board to its first full frame. Each frame figure is printed beside the same scene drawn by a bare
// loop of fillRect/drawImage calls in the same page.
import { createRequire } from "node:module";
import { findBinary, startCore } from "../../ui/e2e/harness.mjs";
import { createBoardWith, generatedBoardElements, saveQuadrantImage } from "../../ui/e2e/canvas-boards.mjs";

// playwright-core lives in the UI package's dependencies.
const { chromium } = createRequire(new URL("../../ui/package.json", import.meta.url))("playwright-core");

const COUNT = Number(process.env.CANVAS_BENCH_COUNT ?? 10000);
const FRAMES = 120;

const quantiles = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { median: at(0.5), p95: at(0.95), max: s[s.length - 1] };
};
const fmt = (ms) => `${ms.toFixed(3)} ms`;

if (!findBinary()) {
  console.error("canvas benchmark: no plixta executable (run ./scripts/build or set PLIXTA_BUILD_DIR)");
  process.exit(1);
}
const core = await startCore();
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  // CANVAS_BENCH_RASTER=software draws as the end-to-end tests do, without a GPU (rasterised on the page's own thread).
  args: ["--no-sandbox", "--force-device-scale-factor=1", ...(process.env.CANVAS_BENCH_RASTER === "software" ? ["--disable-gpu"] : ["--enable-gpu-rasterization", "--ignore-gpu-blocklist"])],
});
try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
  const page = await context.newPage();
  await page.goto(core.url);
  await page.getByTestId("sidebar").waitFor();
  const colors = Array.from({ length: 16 }, (_, i) => `hsl(${i * 22}, 60%, 55%)`);
  const pictures = [];
  for (let i = 0; i < 16; i++) pictures.push(await saveQuadrantImage(page, 512, 512, [colors[i], colors[(i + 4) % 16], colors[(i + 8) % 16], colors[(i + 12) % 16]]));
  const board = await createBoardWith(page, "Benchmark board", generatedBoardElements(COUNT, pictures));
  await page.reload();
  const row = page.locator(`[data-testid="board-row"]:has(button[aria-label="Select board ${board.name}"])`);
  await row.waitFor();

  // Time from the click to the first frame drawn with the board's elements.
  await page.evaluate((count) => {
    window.__benchOpen = new Promise((resolve) => {
      let start = 0;
      let framesAtLoad = null;
      const poll = () => {
        const t = window.__plixtaCanvas;
        if (t && t.document.getState().elements.length === count) {
          if (framesAtLoad === null) framesAtLoad = t.frames();
          else if (t.frames() > framesAtLoad) return resolve(performance.now() - start);
        }
        requestAnimationFrame(poll);
      };
      document.addEventListener("pointerdown", () => {
        start = performance.now();
        requestAnimationFrame(poll);
      }, { once: true, capture: true });
    });
  }, COUNT);
  await row.click();
  const firstFrame = await page.evaluate(() => window.__benchOpen);

  // The same scene by a bare loop at a view: every element as one fillRect or drawImage, no culling.
  await page.evaluate(() => {
    window.__bareDraw = (v) => {
      const t = window.__plixtaCanvas;
      const canvas = t.canvas();
      const ctx = canvas.getContext("2d");
      const images = t.images();
      const s = v.zoom;
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(0, 0, canvas.width, canvas.height);
      ctx.setTransform(s, 0, 0, s, -v.panX * s + canvas.width / 2, -v.panY * s + canvas.height / 2);
      for (const el of t.document.getState().elements) {
        const img = el.type === "image" ? images.get(el.src) : undefined;
        if (img) ctx.drawImage(img, el.x, el.y, el.width, el.height);
        else {
          ctx.fillStyle = el.color ?? "#F2DD9D";
          ctx.fillRect(el.x, el.y, el.width, el.height);
        }
      }
    };
  });

  // `step` moves the view by a pan gesture (tiles may serve the frame) or sets a slightly different zoom
  // outside a gesture (every frame drawn afresh, shadows on: the cost of a still frame far out).
  const measure = async (zoom, step = "pan") => {
    await page.evaluate((zoom) => {
      window.__plixtaCanvas.document.setViewport({ zoom, panX: 0, panY: 0 });
    }, zoom);
    // Let the pictures near the view arrive before timing.
    await page.waitForTimeout(1500);
    return page.evaluate(([zoom, frames, step]) => {
      const t = window.__plixtaCanvas;
      const canvas = t.canvas();
      t.document.setViewport({ zoom, panX: 0, panY: 0 });
      t.renderNow();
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
      const ours = sample((i) => {
        if (step === "pan") t.panBy(7, 3);
        else t.document.setViewport({ zoom: zoom * (i % 2 ? 1 : 1.01) });
        t.renderNow();
      });
      const bare = sample(() => {
        const v = t.document.getState().viewport;
        t.document.setViewport({ panX: v.panX - 7 / v.zoom, panY: v.panY - 3 / v.zoom });
        window.__bareDraw(v);
      });
      return { ours, bare };
    }, [zoom, FRAMES, step]);
  };

  const results = [];
  for (const zoom of [1, 0.1]) results.push([`pan frame @ zoom ${zoom}`, await measure(zoom)]);
  results.push(["still frame at a new zoom @ 0.1", await measure(0.1, "zoom")]);

  // Real wheel input, as a user gives it: each step is timed in the page from the wheel event to
  // the start of the frame after the one that shows it (so rasterising that frame is inside the
  // figure). The bare loop answers the same events, caught before the canvas sees them, with its
  // own draw of the scene at the same view. Long tasks are counted over the whole run of steps.
  const wheelRun = async (kind, steps) => {
    await page.evaluate(() => window.__plixtaCanvas.document.setViewport({ zoom: 0.1, panX: 0, panY: 0 }));
    await page.waitForTimeout(1500);
    const box = await page.locator('[data-testid="canvas-slot"] canvas').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.evaluate((kind) => {
      const t = window.__plixtaCanvas;
      let view = { ...t.document.getState().viewport };
      const bareDraw = () => window.__bareDraw(view);
      const run = { times: [], longest: 0 };
      window.__benchWheel = run;
      run.observer = new PerformanceObserver((list) => {
        for (const e of list.getEntries()) run.longest = Math.max(run.longest, e.duration);
      });
      run.observer.observe({ entryTypes: ["longtask"] });
      run.listener = (e) => {
        const start = performance.now();
        if (kind === "bare") {
          // The canvas never sees the event; the view changes as the canvas would change it (about the centre).
          e.stopImmediatePropagation();
          e.preventDefault();
          if (e.ctrlKey) view.zoom = Math.min(5, Math.max(0.1, view.zoom * Math.exp(-Math.max(-20, Math.min(20, e.deltaY)) * 0.01)));
          else view = { ...view, panX: view.panX + e.deltaX / view.zoom, panY: view.panY + e.deltaY / view.zoom };
        }
        requestAnimationFrame(() => {
          if (kind === "bare") bareDraw();
          requestAnimationFrame(() => run.times.push(performance.now() - start));
        });
      };
      window.addEventListener("wheel", run.listener, { capture: true, passive: false });
    }, kind);
    for (let i = 0; i < steps.length; i++) {
      const { ctrl, dy, settle } = steps[i];
      if (settle) await page.waitForTimeout(settle);
      if (ctrl) await page.keyboard.down("Control");
      await page.mouse.wheel(0, dy);
      if (ctrl) await page.keyboard.up("Control");
      await page.waitForFunction((n) => window.__benchWheel.times.length >= n, i + 1);
    }
    // Let the frames after the last step (the still frame once the gesture ends) count towards the longest task.
    await page.waitForTimeout(1000);
    return page.evaluate(() => {
      const run = window.__benchWheel;
      window.removeEventListener("wheel", run.listener, { capture: true });
      run.observer.disconnect();
      return { times: run.times, longest: run.longest };
    });
  };
  // Zoom steps: Ctrl+wheel from 0.1 in by ten steps of e^0.2 and out again, three times.
  const zoomSteps = [];
  for (let round = 0; round < 3; round++) for (const dy of [-100, 100]) for (let i = 0; i < 10; i++) zoomSteps.push({ ctrl: true, dy });
  // The first frame of a pan: a wheel pan at zoom 0.1 after the view has been still for a while.
  const panStarts = Array.from({ length: 20 }, () => ({ ctrl: false, dy: 40, settle: 400 }));
  const wheel = [];
  for (const [label, steps] of [["wheel zoom step @ 0.1–0.74", zoomSteps], ["first frame of a wheel pan @ 0.1", panStarts]]) {
    wheel.push([label, { ours: await wheelRun("ours", steps), bare: await wheelRun("bare", steps) }]);
  }

  const hit = await page.evaluate(() => {
    const t = window.__plixtaCanvas;
    t.document.setViewport({ zoom: 1, panX: 0, panY: 0 });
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

  const size = await page.evaluate(() => {
    const c = window.__plixtaCanvas.canvas();
    return `${c.width}x${c.height}`;
  });
  console.log(`canvas benchmark, ${COUNT} elements, board page canvas ${size}, headless Chromium`);
  for (const [label, { ours, bare }] of results) {
    const a = quantiles(ours), b = quantiles(bare);
    console.log(`${label}: median ${fmt(a.median)}  p95 ${fmt(a.p95)}  max ${fmt(a.max)}   | bare loop: median ${fmt(b.median)}  p95 ${fmt(b.p95)}   ratio p95 ${(a.p95 / b.p95).toFixed(2)}x`);
  }
  for (const [label, { ours, bare }] of wheel) {
    const a = quantiles(ours.times), b = quantiles(bare.times);
    console.log(`${label}: median ${fmt(a.median)}  p95 ${fmt(a.p95)}  max ${fmt(a.max)}  longest task ${fmt(ours.longest)}   | bare loop: median ${fmt(b.median)}  p95 ${fmt(b.p95)}  longest task ${fmt(bare.longest)}   ratio p95 ${(a.p95 / b.p95).toFixed(2)}x`);
  }
  const h = quantiles(hit);
  console.log(`hit test on pointer move: median ${fmt(h.median)}  p95 ${fmt(h.p95)}`);
  console.log(`first full frame after opening the board: ${fmt(firstFrame)} (from the click on its row)`);
} finally {
  await browser.close();
  await core.stop();
}
