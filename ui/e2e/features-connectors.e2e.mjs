// End-to-end tests of connectors and arrange in Chromium against the real
// core: a connector drawn with the toolbar's Connector toggle between two
// notes follows a moved note (on screen and in the saved file) and becomes a
// curve through its menu; a connector drawn by one drag; the J shortcut;
// auto-arrange from the empty-canvas menu and with the A shortcut.
// Run: node --test e2e/features-connectors.e2e.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { invokeInPage } from "./harness.mjs";
import { addBoardInSidebar, boardCanvas, boardRow, clickWorld, dragWorld, openPage, pollUntil, waitForOpenBoard, withCoreAndBrowser, worldToScreen } from "./boardPage.mjs";

const app = withCoreAndBrowser();
const skip = app.skip;

const note = (id, x, y, title) => ({ id, type: "note", x, y, width: 200, height: 100, rotation: 0, zIndex: 1, title, content: "" });
const uuid = (n) => `00000000-0000-4000-8000-${String(n).padStart(12, "0")}`;

/** A new board holding `elements`, open on the canvas at zoom 1 with the world origin in the middle. */
async function openBoardWith(name, elements) {
  const { page, errors } = await openPage(app, { viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
  // The positions below are exact: without the grid (on by default) nothing snaps.
  await page.evaluate(() => localStorage.setItem("plixta-global-settings", JSON.stringify({ showGrid: false })));
  await page.reload();
  await page.getByTestId("sidebar").waitFor();
  for (const board of [name, `${name} (other)`]) await addBoardInSidebar(page, board);
  const id = await boardRow(page, name).getAttribute("data-board-id");
  const file = JSON.parse((await invokeInPage(page, "get_board", { boardId: id })).text);
  const seeded = await invokeInPage(page, "save_board", { boardData: { board: file.board, elements, viewport: { zoom: 1, panX: 0, panY: 0 } } });
  assert.equal(seeded.status, 200, seeded.text);
  await boardRow(page, name).click();
  await waitForOpenBoard(page, id);
  await boardCanvas(page).waitFor();
  const saved = async () => JSON.parse((await invokeInPage(page, "get_board", { boardId: id })).text);
  return { page, errors, saved };
}

/** How far the 7 × 7 pixels around a world point differ from the background at most (0–255 per channel). */
function inkAt(page, x, y, background) {
  return page.evaluate(([wx, wy, bg]) => {
    const canvas = document.querySelector('[data-testid="canvas-slot"] canvas');
    const ctx = canvas.getContext("2d");
    const ratio = canvas.width / canvas.getBoundingClientRect().width;
    const px = Math.round((canvas.width / ratio / 2 + wx) * ratio), py = Math.round((canvas.height / ratio / 2 + wy) * ratio);
    const sample = (sx, sy, size) => ctx.getImageData(sx - (size >> 1), sy - (size >> 1), size, size).data;
    const base = sample(Math.round((canvas.width / ratio / 2 + bg[0]) * ratio), Math.round((canvas.height / ratio / 2 + bg[1]) * ratio), 1);
    const data = sample(px, py, 7);
    let most = 0;
    for (let i = 0; i < data.length; i += 4) for (let c = 0; c < 3; c++) most = Math.max(most, Math.abs(data[i + c] - base[c]));
    return most;
  }, [x, y, background]);
}

const connectorButton = (page) => page.getByRole("button", { name: "Connector (J)" });
const menuItem = (page, name) => page.getByRole("menuitem", { name, exact: true });

test("a connector drawn with the toolbar follows its note and turns into a curve", { skip }, async () => {
  const a = note(uuid(1), -350, -50, "Start"), b = note(uuid(2), 150, -50, "End");
  const { page, errors, saved } = await openBoardWith("Connected", [a, b]);

  await connectorButton(page).click();
  await clickWorld(page, -152, 0);
  await page.mouse.move((await worldToScreen(page, 100, 0)).x, (await worldToScreen(page, 100, 0)).y, { steps: 4 });
  await clickWorld(page, 152, 1);
  const drawn = await pollUntil(async () => (await saved()).elements.find((e) => e.type === "connector"));
  assert.ok(drawn, "the connector was saved");
  assert.deepEqual([drawn.startEndpoint, drawn.endEndpoint], [
    { kind: "attached", elementId: a.id, anchor: "right-center" },
    { kind: "attached", elementId: b.id, anchor: "left-center" },
  ]);
  assert.deepEqual([drawn.x, drawn.y, drawn.width, drawn.height], [-154, -4, 308, 8]);
  assert.equal(await connectorButton(page).getAttribute("aria-pressed"), "false", "one connector ends the mode");

  const background = [0, -300];
  assert.ok(await inkAt(page, 0, 0, background) > 60, "the line is drawn between the notes");
  await dragWorld(page, [250, 0], [250, 200]);
  const moved = await pollUntil(async () => {
    const data = await saved();
    return data.elements.find((e) => e.id === b.id)?.y === 150 ? data : null;
  });
  assert.ok(moved, "the moved note was saved");
  const following = moved.elements.find((e) => e.type === "connector");
  assert.deepEqual(following.endEndpoint, drawn.endEndpoint, "the end stays attached");
  assert.deepEqual([following.x, following.y, following.width, following.height], [-154, -4, 308, 8], "the stored box is kept");
  assert.ok(await inkAt(page, 0, 100, background) > 60, "the line now runs to the moved note");
  assert.ok(await inkAt(page, 0, 0, background) < 20, "the old line is gone");

  await clickWorld(page, 0, 100, { button: "right" });
  await menuItem(page, "Switch to Curve").click();
  const curved = await pollUntil(async () => (await saved()).elements.find((e) => e.type === "connector" && e.lineType === "quadratic"));
  assert.ok(curved, "the curve was saved");
  // The bend from the stored 308 × 8 box: a quarter of its diagonal, square to it, towards positive y.
  assert.ok(Math.abs(curved.controlPoint.x - -2) < 1e-9 && Math.abs(curved.controlPoint.y - 77) < 1e-9, JSON.stringify(curved.controlPoint));
  assert.deepEqual(errors, []);
  await page.context().close();
});

test("a drag with the connector tool from one note to another draws the connector at the release", { skip }, async () => {
  const a = note(uuid(21), -350, -50, "From"), b = note(uuid(22), 150, -50, "To");
  const { page, errors, saved } = await openBoardWith("Dragged", [a, b]);
  await connectorButton(page).click();
  await dragWorld(page, [-152, 0], [152, 1]);
  const drawn = await pollUntil(async () => (await saved()).elements.find((e) => e.type === "connector"));
  assert.ok(drawn, "the connector was saved");
  assert.deepEqual([drawn.startEndpoint, drawn.endEndpoint], [
    { kind: "attached", elementId: a.id, anchor: "right-center" },
    { kind: "attached", elementId: b.id, anchor: "left-center" },
  ]);
  assert.equal(await connectorButton(page).getAttribute("aria-pressed"), "false", "the drawing is over, no rubber band is left");
  assert.deepEqual(errors, []);
  await page.context().close();
});

test("J switches connector mode on and off, Escape leaves it", { skip }, async () => {
  const { page, errors, saved } = await openBoardWith("Shortcut", [note(uuid(3), -100, -200, "Lonely")]);
  await clickWorld(page, 300, 50);
  await page.keyboard.press("j");
  await pollUntil(async () => (await connectorButton(page).getAttribute("aria-pressed")) === "true");
  await page.keyboard.press("j");
  await pollUntil(async () => (await connectorButton(page).getAttribute("aria-pressed")) === "false");
  await clickWorld(page, -200, 100);
  await clickWorld(page, 200, 100);
  assert.equal((await saved()).elements.length, 1, "clicks outside connector mode draw nothing");

  // Escape drops a started drawing and keeps the mode; a second Escape leaves it.
  await page.keyboard.press("j");
  await clickWorld(page, -300, 200);
  await page.keyboard.press("Escape");
  assert.equal(await connectorButton(page).getAttribute("aria-pressed"), "true");
  await page.keyboard.press("Escape");
  await pollUntil(async () => (await connectorButton(page).getAttribute("aria-pressed")) === "false");
  assert.equal(await connectorButton(page).getAttribute("aria-pressed"), "false");

  await page.keyboard.press("j");
  await clickWorld(page, 0, -201);
  await clickWorld(page, 200, 100);
  const drawn = await pollUntil(async () => (await saved()).elements.find((e) => e.type === "connector"));
  assert.ok(drawn, "the connector was saved");
  assert.deepEqual(drawn.startEndpoint, { kind: "attached", elementId: uuid(3), anchor: "top-center" });
  assert.deepEqual(drawn.endEndpoint, { kind: "free", x: 200, y: 100 });
  assert.deepEqual(errors, []);
  await page.context().close();
});

test("auto-arrange with the A shortcut and from the empty-canvas menu", { skip }, async () => {
  const notes = [note(uuid(11), -400, -250, "One"), note(uuid(12), 100, -200, "Two"), note(uuid(13), -300, 100, "Three"), note(uuid(14), 200, 150, "Four")];
  const { page, errors, saved } = await openBoardWith("Arranged", notes);
  const positions = async () => Object.fromEntries((await saved()).elements.map((e) => [e.title, [e.x, e.y]]));

  // A on two selected notes: a row of two cells from their top-left corner, the grid size apart.
  await clickWorld(page, -300, -200);
  await clickWorld(page, 200, -150, { shift: true });
  await page.keyboard.press("a");
  const two = await pollUntil(async () => {
    const p = await positions();
    return p.Two[0] === -180 ? p : null;
  });
  assert.deepEqual(two, { One: [-400, -250], Two: [-180, -250], Three: [-300, 100], Four: [200, 150] });

  // The whole board from the empty-canvas menu: 2 × 2 cells in reading order.
  await clickWorld(page, 430, 20);
  await clickWorld(page, 430, 20, { button: "right" });
  await menuItem(page, "Auto-arrange board").click();
  const all = await pollUntil(async () => {
    const p = await positions();
    return p.Three[1] === -130 ? p : null;
  });
  assert.deepEqual(all, { One: [-400, -250], Two: [-180, -250], Three: [-400, -130], Four: [-180, -130] });
  assert.deepEqual(errors, []);
  await page.context().close();
});
