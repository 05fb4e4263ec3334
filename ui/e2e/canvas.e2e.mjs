// End-to-end tests of the canvas on the app's board page in Chromium against
// the real core: creating from the toolbar, dragging, resizing, rotating,
// marquee selection, a selection snapped to the grid as one, the background
// filled into the bitmap, zoom and pan, persistence across a reload, a stored
// picture drawn on the canvas (thumbnail first, full picture once selected),
// a far-out pan drawn from tiles, a far-out zoom drawn from zoom-level tiles (and, where no level has tiles yet,
// directly), the still frame that ends a far-out
// pan of a large board (drawn over several turns) against one drawn at once, and the drawing of a fixed board compared
// against a committed reference image.
// Run: node --test e2e/canvas.e2e.mjs   (UPDATE_REFERENCE=1 rewrites the reference)
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFile, writeFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { invokeInPage } from "./harness.mjs";
import { watchPageErrors, withCoreAndBrowser } from "./boardPage.mjs";
import { canvasState, createBoardWith, fixedBoardElements, generatedBoardElements, openAppPage, openBoard, pixelAtWorld, saveQuadrantImage, toScreen } from "./canvas-boards.mjs";

const REFERENCE = fileURLToPath(new URL("./reference/canvas-fixed-board.png", import.meta.url));
const app = withCoreAndBrowser({ args: ["--force-device-scale-factor=1"] });
const skip = app.skip;
let boards = 0;

/** A fresh page showing a new board with these elements (the fixed board by default). */
async function pageWithBoard(elements, options = {}) {
  const page = await openAppPage(app.browser, app.core, options);
  const errors = watchPageErrors(page);
  const picture = elements ? null : await saveQuadrantImage(page, 416, 280);
  const board = await createBoardWith(page, `Canvas ${++boards}`, elements ?? fixedBoardElements(picture), options.boardViewport);
  // The grid follows the device setting (on by default); with it, drags snap to it.
  if (options.grid === false) await page.evaluate(() => localStorage.setItem("plixta-global-settings", JSON.stringify({ showGrid: false })));
  await openBoard(page, board);
  return { page, board, errors };
}

/** A generated board whose pictures are swatches, so that nothing arrives between two frames compared. */
function generatedBoardWithoutPictures(count) {
  return generatedBoardElements(count, [{ path: "unused.png", width: 1, height: 1 }])
    .map((el) => (el.type === "image" ? { id: el.id, type: "swatch", x: el.x, y: el.y, width: el.width, height: el.height, rotation: 0, zIndex: el.zIndex, color: "#8a5cf6" } : el));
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

/**
 * The share of pixels of two PNG data URLs that differ by more than `threshold` in any of the first
 * `channels` channels (1 when their sizes differ).
 */
function differingRatio(page, a, b, { channels = 4, threshold = 64 } = {}) {
  return page.evaluate(async ([a, b, channels, threshold]) => {
    const load = async (src) => {
      const img = new Image();
      img.src = src;
      await img.decode();
      const c = Object.assign(document.createElement("canvas"), { width: img.width, height: img.height });
      const g = c.getContext("2d");
      g.drawImage(img, 0, 0);
      return g.getImageData(0, 0, img.width, img.height);
    };
    const [x, y] = await Promise.all([load(a), load(b)]);
    if (x.width !== y.width || x.height !== y.height) return 1;
    let differing = 0;
    for (let i = 0; i < x.data.length; i += 4) {
      let d = 0;
      for (let k = 0; k < channels; k++) d = Math.max(d, Math.abs(x.data[i + k] - y.data[i + k]));
      if (d > threshold) differing++;
    }
    return differing / (x.width * x.height);
  }, [a, b, channels, threshold]);
}

test("each kind is created from the toolbar with its defaults", { skip }, async () => {
  const { page, errors } = await pageWithBoard([]);
  // Each new element is read as it arrives: a new to-do opens its editor, and
  // an empty to-do is removed again when the next creation closes that editor.
  const created = [];
  for (const label of ["Note", "Todo", "Swatch", "Column", "Link"]) {
    const before = (await canvasState(page)).elements.map((e) => e.id);
    await page.getByRole("button", { name: `Add ${label} (`, exact: false }).click();
    await page.waitForFunction((ids) => window.__plixtaCanvas.document.getState().elements.some((e) => !ids.includes(e.id)), before);
    const s = await canvasState(page);
    const el = s.elements.find((e) => !before.includes(e.id));
    assert.ok(s.elements.every((e) => e === el || e.zIndex < el.zIndex), `${label} is on top`);
    created.push([el.type, el.width, el.height, el.x, el.y]);
  }
  // Repeated creation at one spot steps diagonally by 30 units.
  assert.deepEqual(created, [["note", 300, 48, 0, 0], ["todo", 300, 48, 30, 30], ["swatch", 80, 80, 60, 60], ["column", 400, 600, 90, 90], ["link", 300, 100, 120, 120]]);
  assert.deepEqual(errors, []);
  await page.context().close();
});

test("drag, resize, rotate and marquee edit the board through its operations", { skip }, async () => {
  const { page, errors } = await pageWithBoard(undefined, { grid: false });
  // Drag the note by (100, 50).
  await dragWorld(page, { x: -100, y: -200 }, { x: 0, y: -150 });
  let s = await canvasState(page);
  assert.deepEqual([byId(s, "note-1").x, byId(s, "note-1").y], [-100, -190]);
  assert.deepEqual(s.selectedIds, ["note-1"]);

  // Resize the selected note from its se corner with Shift (no aspect, no snap).
  const note = byId(s, "note-1");
  await dragWorld(page, { x: note.x + note.width, y: note.y + note.height }, { x: note.x + note.width + 40, y: note.y + note.height + 30 }, { shift: true });
  s = await canvasState(page);
  assert.equal(byId(s, "note-1").width, 300);
  assert.equal(byId(s, "note-1").height, 180);

  // Select the rotated placeholder image and turn it by its rotation handle.
  const img = byId(s, "img-2");
  const cx = img.x + img.width / 2, cy = img.y + img.height / 2;
  await dragWorld(page, { x: cx, y: cy }, { x: cx, y: cy }, { steps: 1 });
  const r = (img.rotation * Math.PI) / 180;
  const local = { x: 0, y: -img.height / 2 - 30 };
  const handle = { x: cx + local.x * Math.cos(r) - local.y * Math.sin(r), y: cy + local.x * Math.sin(r) + local.y * Math.cos(r) };
  await dragWorld(page, handle, { x: cx + 200, y: cy }, { steps: 12, shift: true });
  s = await canvasState(page);
  assert.equal(byId(s, "img-2").rotation, 90);

  // Marquee over both swatches from empty canvas.
  await dragWorld(page, { x: -230, y: -5 }, { x: -60, y: 140 });
  s = await canvasState(page);
  assert.deepEqual([...s.selectedIds].sort(), ["sw-1", "sw-2"]);
  assert.deepEqual(errors, []);
  await page.context().close();
});

test("a dragged selection snaps to the grid as one and keeps its spacing", { skip }, async () => {
  // The grid is on (the default); the swatches sit off the grid and off each other's grid spacing.
  const swatch = (id, x, y, zIndex) => ({ id, type: "swatch", x, y, width: 80, height: 80, rotation: 0, zIndex, color: "#2c7a7b" });
  const { page, errors } = await pageWithBoard([swatch("a", 3, 3, 1), swatch("b", 140, 27, 2), swatch("c", 7, 151, 3)]);
  await dragWorld(page, { x: -40, y: -40 }, { x: 260, y: 260 });
  assert.deepEqual([...(await canvasState(page)).selectedIds].sort(), ["a", "b", "c"]);
  await dragWorld(page, { x: 43, y: 43 }, { x: 93, y: 73 });
  const s = await canvasState(page);
  const at = (id) => [byId(s, id).x, byId(s, id).y];
  // One element lands on the grid and the others move by the same distance.
  const moved = ["a", "b", "c"].map((id, i) => [at(id)[0] - [3, 140, 7][i], at(id)[1] - [3, 27, 151][i]]);
  assert.ok(moved.every(([dx, dy]) => dx === moved[0][0] && dy === moved[0][1]), `moved by ${JSON.stringify(moved)}`);
  assert.ok(["a", "b", "c"].some((id) => at(id).every((v) => v % 20 === 0)), JSON.stringify(s.elements.map((e) => [e.x, e.y])));
  assert.deepEqual(errors, []);
  await page.context().close();
});

test("the frame fills the bitmap with the board's background colour, else the canvas background", { skip }, async () => {
  const page = await openAppPage(app.browser, app.core);
  const plain = await createBoardWith(page, `Canvas ${++boards}`, []);
  await openBoard(page, plain);
  const dark = (await page.evaluate(() => document.documentElement.getAttribute("data-theme"))) === "dark";
  assert.deepEqual(await pixelAtWorld(page, 10, 10), dark ? [0x12, 0x13, 0x14, 255] : [0xfa, 0xfa, 0xf9, 255]);
  const tinted = await createBoardWith(page, `Canvas ${++boards}`, []);
  const file = JSON.parse((await invokeInPage(page, "get_board", { boardId: tinted.id })).text);
  file.board.settings = { ...file.board.settings, backgroundColor: { light: "#203040", dark: "#403020" } };
  const saved = await invokeInPage(page, "save_board", { boardData: file });
  assert.equal(saved.status, 200, saved.text);
  await openBoard(page, tinted);
  assert.deepEqual(await pixelAtWorld(page, 10, 10), dark ? [0x40, 0x30, 0x20, 255] : [0x20, 0x30, 0x40, 255]);
  await page.context().close();
});

test("wheel zooms about the pointer and pans; the board comes back after a reload", { skip }, async () => {
  const { page, board } = await pageWithBoard(undefined, { grid: false });
  const canvasBox = await page.locator('[data-testid="canvas-slot"] canvas').boundingBox();
  const point = { x: canvasBox.x + 300, y: canvasBox.y + 200 };
  const worldBefore = await page.evaluate(([x, y]) => {
    const r = window.__plixtaCanvas.canvas().getBoundingClientRect();
    const v = window.__plixtaCanvas.document.getState().viewport;
    return { x: (x - r.left - r.width / 2) / v.zoom + v.panX, y: (y - r.top - r.height / 2) / v.zoom + v.panY };
  }, [point.x, point.y]);
  await page.mouse.move(point.x, point.y);
  await page.keyboard.down("Control");
  for (let i = 0; i < 5; i++) await page.mouse.wheel(0, -100);
  await page.keyboard.up("Control");
  await page.waitForFunction(() => window.__plixtaCanvas.document.getState().viewport.zoom > 1.5);
  let s = await canvasState(page);
  assert.ok(Math.abs(s.viewport.zoom - Math.exp(1)) < 1e-9, `zoom ${s.viewport.zoom}`);
  const after = await toScreen(page, worldBefore.x, worldBefore.y);
  assert.ok(Math.abs(after.x - point.x) < 0.01 && Math.abs(after.y - point.y) < 0.01);

  await page.mouse.wheel(120, 0);
  await page.waitForFunction((panX) => window.__plixtaCanvas.document.getState().viewport.panX !== panX, s.viewport.panX);
  await dragWorld(page, { x: -100, y: -200 }, { x: -80, y: -180 });
  s = await canvasState(page);

  // The autosave reaches the core; the reloaded page shows the same board.
  const start = Date.now();
  let saved;
  while (Date.now() - start < 5000) {
    saved = JSON.parse((await invokeInPage(page, "get_board", { boardId: board.id })).text);
    if (byId(saved, "note-1").x === byId(s, "note-1").x && saved.viewport?.zoom === s.viewport.zoom && saved.viewport?.panX === s.viewport.panX) break;
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.deepEqual(saved.viewport, s.viewport);
  await openBoard(page, board);
  const reloaded = await canvasState(page);
  assert.deepEqual(reloaded.viewport, s.viewport);
  const geometry = (list) => list.map((e) => [e.id, e.x, e.y, e.width, e.height, e.rotation]);
  assert.deepEqual(geometry(reloaded.elements), geometry(s.elements));
  await page.context().close();
});

test("a picture stored through save_image draws on the canvas", { skip }, async () => {
  const page = await openAppPage(app.browser, app.core);
  const picture = await saveQuadrantImage(page, 800, 600);
  const element = { id: "pic", type: "image", x: -200, y: -150, width: 400, height: 300, rotation: 0, zIndex: 1, src: picture.path, thumbnailSrc: picture.thumbnail_path, originalWidth: 800, originalHeight: 600 };
  const board = await createBoardWith(page, `Canvas ${++boards}`, [element]);
  await openBoard(page, board);
  // Quadrant centres in world units, and the colours stored there.
  const probes = [[-100, -75, [0xd0, 0x30, 0x20]], [100, -75, [0x20, 0xa0, 0x40]], [-100, 75, [0x20, 0x50, 0xd0]], [100, 75, [0xe0, 0xc0, 0x20]]];
  const drawn = async () => {
    for (const [x, y, want] of probes) {
      const got = await pixelAtWorld(page, x, y);
      if (want.some((c, i) => Math.abs(c - got[i]) > 24)) return `at ${x},${y}: ${got}`;
    }
    return null;
  };
  const start = Date.now();
  let last = "never probed";
  while (Date.now() - start < 10_000 && (last = await drawn())) await new Promise((r) => setTimeout(r, 100));
  assert.equal(last, null, `the picture was not drawn (${last})`);
  // Drawn 400 wide at zoom 1 it shows its thumbnail; selected, its full picture.
  const drawnWidth = () => page.evaluate((src) => window.__plixtaCanvas.images().get(src)?.naturalWidth ?? 0, picture.path);
  assert.ok((await drawnWidth()) < 800, "the thumbnail is drawn first");
  const centre = await toScreen(page, 0, 0);
  await page.mouse.click(centre.x, centre.y);
  await page.waitForFunction((src) => window.__plixtaCanvas.images().get(src)?.naturalWidth === 800, picture.path, { timeout: 10_000 });
  await page.context().close();
});

test("a fixed board draws like its reference image", { skip }, async () => {
  const { page } = await pageWithBoard(undefined, { viewport: { width: 1600, height: 1000 } });
  await page.evaluate(() => document.fonts.ready);
  // The stored picture has drawn once its pixels replace the empty-image fill.
  await page.waitForFunction(() => {
    const t = window.__plixtaCanvas;
    const c = t.canvas();
    const d = c.getContext("2d").getImageData(Math.round(c.width / 2 - 450), Math.round(c.height / 2 - 180), 1, 1).data;
    return !(d[0] === 0x2d && d[1] === 0x2d && d[2] === 0x2d);
  }, null, { timeout: 10_000 });
  await page.evaluate(() => new Promise((r) => setTimeout(r, 300)));
  // The canvas bitmap around the world origin, read from the canvas itself so
  // that the page's own controls over the canvas do not enter the comparison.
  const shot = Buffer.from(await page.evaluate(() => {
    const t = window.__plixtaCanvas;
    t.renderNow();
    const c = t.canvas();
    const w = 1040, h = 520;
    const out = Object.assign(document.createElement("canvas"), { width: w, height: h });
    out.getContext("2d").drawImage(c, Math.round(c.width / 2 - 560), Math.round(c.height / 2 - 300), w, h, 0, 0, w, h);
    return out.toDataURL("image/png").split(",")[1];
  }), "base64");
  if (process.env.UPDATE_REFERENCE || !existsSync(REFERENCE)) {
    await writeFile(REFERENCE, shot);
    assert.ok(!!process.env.UPDATE_REFERENCE, "reference image was missing and has been written; review and commit it");
  }
  const reference = await readFile(REFERENCE);
  const png = (bytes) => `data:image/png;base64,${bytes.toString("base64")}`;
  const diff = { ratio: await differingRatio(page, png(shot), png(reference), { channels: 3, threshold: 48 }) };
  // Anti-aliasing and font hinting move a few edge pixels; a drawing regression moves many.
  assert.ok(diff.ratio < 0.005, `differing pixel ratio ${diff.ratio}`);
  await page.context().close();
});

test("a pan far out draws from cached tiles what a still frame draws", { skip }, async () => {
  const { page } = await pageWithBoard(undefined, { boardViewport: { zoom: 0.3, panX: -40, panY: -20 } });
  await page.evaluate(() => document.fonts.ready);
  const bitmap = () => page.evaluate(() => {
    const c = window.__plixtaCanvas.canvas();
    return c.toDataURL("image/png");
  });
  // Pan in small steps: after the first frames of the gesture, the layer comes from tiles.
  const during = await page.evaluate(() => {
    const t = window.__plixtaCanvas;
    for (let i = 0; i < 12; i++) {
      t.panBy(i % 2 ? 5 : -5, 3);
      t.renderNow();
    }
    return t.canvas().toDataURL("image/png");
  });
  // Once the gesture is over, the same view is drawn directly (with shadows back on).
  await page.waitForTimeout(400);
  const still = await bitmap();
  const ratio = await differingRatio(page, during, still);
  // Tiles sit within half a device pixel of the exact position and carry no shadows: edges may differ, shapes may not.
  assert.ok(ratio < 0.01, `differing pixel ratio ${ratio}`);
  await page.context().close();
});

test("a zoom far out draws from zoom-level tiles what a still frame draws", { skip }, async () => {
  const { page } = await pageWithBoard(undefined, { boardViewport: { zoom: 0.3, panX: -40, panY: -20 } });
  await page.evaluate(() => document.fonts.ready);
  // The stored picture must be drawn (not its empty fill) before both frames, or they show different things.
  const start = Date.now();
  while (Date.now() - start < 10_000 && (await pixelAtWorld(page, -400, -130)).slice(0, 3).every((c) => c === 0x2d)) await new Promise((r) => setTimeout(r, 100));
  await page.waitForTimeout(300);
  // Zoom to 0.25, a level of its own, and keep the gesture going (by steps too small to
  // change a pixel) until every tile of the view has been rendered, a budget's worth per frame.
  const during = await page.evaluate(() => {
    const t = window.__plixtaCanvas;
    t.zoomBy(0.25 / 0.3);
    for (let i = 0; i < 60; i++) {
      t.zoomBy(i % 2 ? 1 / 1.00001 : 1.00001);
      t.renderNow();
    }
    return { image: t.canvas().toDataURL("image/png"), tiles: t.zoomTilesRendered() };
  });
  assert.ok(during.tiles > 0, "the zooming frames were drawn from zoom-level tiles");
  // Once the gesture is over, the same view is drawn directly (with shadows back on).
  await page.waitForTimeout(400);
  const still = await page.evaluate(() => window.__plixtaCanvas.canvas().toDataURL("image/png"));
  const ratio = await differingRatio(page, during.image, still);
  // At the level's own zoom the tiles are the still frame's pixels (shadows too faint to count).
  assert.ok(ratio < 0.001, `differing pixel ratio ${ratio}`);
  await page.context().close();
});

test("a fast zoom out far out shows the board at once where no zoom level has tiles yet", { skip }, async () => {
  // Swatches spread wider than the still view (no pictures, so nothing arrives between the frames compared).
  const elements = generatedBoardWithoutPictures(2500)
    .filter((el) => el.type === "swatch");
  const { page } = await pageWithBoard(elements, { boardViewport: { zoom: 0.3, panX: 0, panY: 0 } });
  // A still frame at 0.3 first: the step below leaves its zoom.
  await page.waitForFunction(() => window.__plixtaCanvas.frames() > 0, null, { timeout: 20_000 });
  await page.waitForTimeout(300);
  // One step out to 0.125, two rungs past the levels rendered around the still view: its first frame has
  // at least one tile of its own level, the nearer level under the middle, and the rest drawn directly.
  const during = await page.evaluate(() => {
    const t = window.__plixtaCanvas;
    const before = t.zoomTilesRendered();
    t.zoomBy(0.125 / 0.3);
    t.renderNow();
    return { image: t.canvas().toDataURL("image/png"), tiles: t.zoomTilesRendered() - before };
  });
  assert.ok(during.tiles > 0, "the zooming frame was drawn from zoom-level tiles");
  // Once the gesture is over, the still frame of the same view, drawn to its end (over as many turns as it takes).
  await page.waitForTimeout(400);
  const still = await page.evaluate(() => {
    const t = window.__plixtaCanvas;
    const n = t.frames();
    while (t.frames() === n) t.renderNow();
    return t.canvas().toDataURL("image/png");
  });
  const ratio = await differingRatio(page, during.image, still);
  // The scaled stand-in moves edges and the gesture's frame has no shadows; places left empty differ wholesale.
  assert.ok(ratio < 0.05, `differing pixel ratio ${ratio}`);
  await page.context().close();
});

test("the still frame that ends a far-out pan of a large board has the pixels of one drawn at once", { skip }, async () => {
  // Thousands of overlapping notes, to-do lists, swatches and links (no pictures, so nothing arrives meanwhile), with shadows.
  const elements = generatedBoardWithoutPictures(3000);
  const { page } = await pageWithBoard(elements, { boardViewport: { zoom: 0.2, panX: 0, panY: 0 } });
  await page.evaluate(() => document.fonts.ready);
  const framesDuring = await page.evaluate(() => {
    const t = window.__plixtaCanvas;
    for (let i = 0; i < 6; i++) {
      t.panBy(4, 2);
      t.renderNow();
    }
    return t.frames();
  });
  // The gesture's still frame comes once it is over, drawn turn by turn into a buffer and shown when complete.
  await page.waitForFunction((n) => window.__plixtaCanvas.frames() > n, framesDuring, { timeout: 20_000 });
  const stepwise = await page.evaluate(() => window.__plixtaCanvas.canvas().toDataURL("image/png"));
  // With the gesture's frame gone, the same view is drawn at once.
  const direct = await page.evaluate(() => {
    const t = window.__plixtaCanvas;
    t.renderNow();
    return t.canvas().toDataURL("image/png");
  });
  assert.equal(await differingRatio(page, stepwise, direct, { threshold: 0 }), 0);
  await page.context().close();
});
