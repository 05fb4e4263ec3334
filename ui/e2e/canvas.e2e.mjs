// End-to-end tests of the canvas in Chromium: creating, dragging, resizing,
// rotating, marquee selection, zoom and pan, persistence across a reload, and
// a screenshot of a fixed board compared against a committed reference.
// Run: node --test e2e/canvas.e2e.mjs   (UPDATE_REFERENCE=1 rewrites the reference)
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFile, writeFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { buildCanvasTestPage, serveCanvasTestPage } from "../canvas/dev/serve.mjs";

const REFERENCE = fileURLToPath(new URL("./reference/canvas-fixed-board.png", import.meta.url));
let server, browser;

before(async () => {
  buildCanvasTestPage();
  server = await serveCanvasTestPage();
  browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium", args: ["--no-sandbox", "--force-device-scale-factor=1"] });
});

after(async () => {
  await browser?.close();
  await server?.close();
});

async function openPage(query, context) {
  const ctx = context ?? (await browser.newContext({ viewport: { width: 1000, height: 700 }, deviceScaleFactor: 1 }));
  const page = await ctx.newPage();
  await page.goto(server.url + "?" + query);
  await page.waitForFunction(() => window.__canvasTest?.canvas());
  return { page, ctx };
}

const state = (page) => page.evaluate(() => {
  const s = window.__canvasTest.doc.getState();
  return { elements: s.elements, selectedIds: s.selectedIds, viewport: s.viewport };
});

/** Client point of a world point, from the canvas rectangle and the current viewport. */
async function toScreen(page, x, y) {
  return page.evaluate(([wx, wy]) => {
    const r = window.__canvasTest.canvas().getCanvasElement().getBoundingClientRect();
    const v = window.__canvasTest.doc.getState().viewport;
    return { x: r.left + (wx - v.panX) * v.zoom + r.width / 2, y: r.top + (wy - v.panY) * v.zoom + r.height / 2 };
  }, [x, y]);
}

async function dragWorld(page, from, to, { steps = 8, shift = false } = {}) {
  const a = await toScreen(page, from.x, from.y);
  const b = await toScreen(page, to.x, to.y);
  if (shift) await page.keyboard.down("Shift");
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move(b.x, b.y, { steps });
  await page.mouse.up();
  if (shift) await page.keyboard.up("Shift");
}

const byId = (s, id) => s.elements.find((e) => e.id === id);

test("each kind is created with its defaults from the toolbar", async () => {
  const { page, ctx } = await openPage("fresh=1");
  for (const kind of ["note", "todo", "swatch", "column", "link"]) await page.getByTestId(`add-${kind}`).click();
  const s = await state(page);
  const summary = s.elements.map((e) => [e.type, e.width, e.height]);
  assert.deepEqual(summary, [["note", 300, 48], ["todo", 300, 48], ["swatch", 80, 80], ["column", 400, 600], ["link", 300, 100]]);
  assert.deepEqual(s.elements.map((e) => e.zIndex), [1, 2, 3, 4, 5]);
  // Repeated creation at one spot steps diagonally by 30 units.
  assert.deepEqual(s.elements.slice(0, 3).map((e) => [e.x, e.y]), [[0, 0], [30, 30], [60, 60]]);

  // A connector from the note's right-center anchor to a free point.
  await page.getByTestId("add-connector").click();
  const note = s.elements[0];
  const a = await toScreen(page, note.x + note.width + 3, note.y + note.height / 2);
  const b = await toScreen(page, 300, 200);
  await page.mouse.click(a.x, a.y);
  await page.mouse.move(b.x, b.y, { steps: 4 });
  await page.mouse.click(b.x, b.y);
  const connector = (await state(page)).elements.find((e) => e.type === "connector");
  assert.deepEqual(connector.startEndpoint, { kind: "attached", elementId: note.id, anchor: "right-center" });
  assert.deepEqual(connector.endEndpoint, { kind: "free", x: 300, y: 200 });
  assert.deepEqual([connector.x, connector.y, connector.width, connector.height], [296, 20, 8, 184]);
  await ctx.close();
});

test("drag, resize, rotate and marquee edit the board through its operations", async () => {
  const { page, ctx } = await openPage("fresh=1&board=fixed");
  // Drag the note by (100, 50).
  await dragWorld(page, { x: -100, y: -200 }, { x: 0, y: -150 });
  let s = await state(page);
  assert.deepEqual([byId(s, "note-1").x, byId(s, "note-1").y], [-100, -190]);
  assert.deepEqual(s.selectedIds, ["note-1"]);

  // Resize the selected note from its se corner with Shift (no aspect, no snap).
  const note = byId(s, "note-1");
  await dragWorld(page, { x: note.x + note.width, y: note.y + note.height }, { x: note.x + note.width + 40, y: note.y + note.height + 30 }, { shift: true });
  s = await state(page);
  assert.equal(byId(s, "note-1").width, 300);
  assert.equal(byId(s, "note-1").height, 180);

  // Select the rotated placeholder image and turn it by its rotation handle.
  const img = byId(s, "img-2");
  await dragWorld(page, { x: img.x + img.width / 2, y: img.y + img.height / 2 }, { x: img.x + img.width / 2, y: img.y + img.height / 2 }, { steps: 1 });
  const cx = img.x + img.width / 2, cy = img.y + img.height / 2;
  const r = (img.rotation * Math.PI) / 180;
  const local = { x: 0, y: -img.height / 2 - 30 };
  const handle = { x: cx + local.x * Math.cos(r) - local.y * Math.sin(r), y: cy + local.x * Math.sin(r) + local.y * Math.cos(r) };
  await dragWorld(page, handle, { x: cx + 200, y: cy }, { steps: 12, shift: true });
  s = await state(page);
  assert.equal(byId(s, "img-2").rotation, 90);

  // Marquee over both swatches from empty canvas.
  await dragWorld(page, { x: -230, y: -5 }, { x: -60, y: 140 });
  s = await state(page);
  assert.deepEqual([...s.selectedIds].sort(), ["sw-1", "sw-2"]);
  await ctx.close();
});

test("wheel zooms about the pointer and pans; the board comes back after a reload", async () => {
  const { page, ctx } = await openPage("fresh=1&board=fixed");
  const canvasBox = await page.locator("canvas").boundingBox();
  const point = { x: canvasBox.x + 300, y: canvasBox.y + 200 };
  const worldBefore = await page.evaluate(([x, y]) => {
    const r = window.__canvasTest.canvas().getCanvasElement().getBoundingClientRect();
    const v = window.__canvasTest.doc.getState().viewport;
    return { x: (x - r.left - r.width / 2) / v.zoom + v.panX, y: (y - r.top - r.height / 2) / v.zoom + v.panY };
  }, [point.x, point.y]);
  await page.mouse.move(point.x, point.y);
  await page.keyboard.down("Control");
  for (let i = 0; i < 5; i++) await page.mouse.wheel(0, -100);
  await page.keyboard.up("Control");
  await page.waitForFunction(() => window.__canvasTest.doc.getState().viewport.zoom > 1.5);
  let s = await state(page);
  assert.ok(Math.abs(s.viewport.zoom - Math.exp(1)) < 1e-9, `zoom ${s.viewport.zoom}`);
  const after = await toScreen(page, worldBefore.x, worldBefore.y);
  assert.ok(Math.abs(after.x - point.x) < 0.01 && Math.abs(after.y - point.y) < 0.01);

  await page.mouse.wheel(120, 0);
  await page.waitForFunction((panX) => window.__canvasTest.doc.getState().viewport.panX !== panX, s.viewport.panX);
  s = await state(page);
  await dragWorld(page, { x: -100, y: -200 }, { x: -80, y: -180 });
  s = await state(page);
  await page.waitForFunction((n) => window.__canvasTest.saves() > n, 0);
  await page.waitForTimeout(700);
  const saved = await state(page);
  await page.goto(server.url + "?board=fixed");
  await page.waitForFunction(() => window.__canvasTest?.canvas());
  const reloaded = await state(page);
  assert.deepEqual(reloaded.viewport, saved.viewport);
  assert.deepEqual(reloaded.elements.map((e) => [e.id, e.x, e.y, e.width, e.height, e.rotation]), saved.elements.map((e) => [e.id, e.x, e.y, e.width, e.height, e.rotation]));
  await ctx.close();
});

test("a fixed board draws like its reference image", async () => {
  const { page, ctx } = await openPage("fresh=1&board=fixed&grid=1");
  await page.evaluate(() => document.fonts.ready);
  await page.evaluate(() => new Promise((r) => setTimeout(r, 300)));
  const shot = await page.locator("canvas").screenshot();
  if (process.env.UPDATE_REFERENCE || !existsSync(REFERENCE)) {
    await writeFile(REFERENCE, shot);
    assert.ok(!!process.env.UPDATE_REFERENCE, "reference image was missing and has been written; review and commit it");
  }
  const reference = await readFile(REFERENCE);
  const diff = await page.evaluate(async ([a, b]) => {
    const load = async (b64) => {
      const img = new Image();
      img.src = "data:image/png;base64," + b64;
      await img.decode();
      const c = Object.assign(document.createElement("canvas"), { width: img.width, height: img.height });
      const g = c.getContext("2d");
      g.drawImage(img, 0, 0);
      return g.getImageData(0, 0, img.width, img.height);
    };
    const [x, y] = await Promise.all([load(a), load(b)]);
    if (x.width !== y.width || x.height !== y.height) return { sizeMismatch: true, ratio: 1 };
    let differing = 0;
    for (let i = 0; i < x.data.length; i += 4) {
      const d = Math.max(Math.abs(x.data[i] - y.data[i]), Math.abs(x.data[i + 1] - y.data[i + 1]), Math.abs(x.data[i + 2] - y.data[i + 2]));
      if (d > 48) differing++;
    }
    return { ratio: differing / (x.width * x.height) };
  }, [shot.toString("base64"), reference.toString("base64")]);
  // Anti-aliasing and font hinting move a few edge pixels; a drawing regression moves many.
  assert.ok(diff.ratio < 0.005, `differing pixel ratio ${diff.ratio}`);
  await ctx.close();
});
