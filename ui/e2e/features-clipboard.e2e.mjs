// End-to-end tests of the in-app clipboard, duplicate, undo and redo and the
// paste of a text from another application, on the app's board page in
// Chromium against the real core; the board file is checked through the core.
// Run: node --test e2e/features-clipboard.e2e.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { invokeInPage } from "./harness.mjs";
import { waitForSavedElements, watchPageErrors, withCoreAndBrowser } from "./boardPage.mjs";
import { canvasState, createBoardWith, openAppPage, openBoard, toScreen } from "./canvas-boards.mjs";

const app = withCoreAndBrowser({ args: ["--force-device-scale-factor=1"] });
const skip = app.skip;
let boards = 0;

// Longer than the history's 500 ms settle and 600 ms undo window.
const SETTLE_MS = 700;

const NOTE = { id: "7f1d2c3b-4a5e-4f60-8a71-92b3c4d5e6f7", type: "note", x: -150, y: -75, width: 300, height: 150, rotation: 0, zIndex: 1, title: "Plan", content: "Buy paint" };

async function pageWithBoard(elements) {
  const page = await openAppPage(app.browser, app.core);
  const errors = watchPageErrors(page);
  const board = await createBoardWith(page, `Clipboard ${++boards}`, elements);
  await openBoard(page, board);
  return { page, board, errors };
}

const countIs = (n) => (elements) => elements.length === n;
const waitForCount = (page, n) => page.waitForFunction((count) => window.__plixtaCanvas.document.getState().elements.length === count, n);

test("copy and paste a note, duplicate it, then undo and redo, with the board file following", { skip }, async () => {
  const { page, board, errors } = await pageWithBoard([NOTE]);
  const at = await toScreen(page, 0, 0);
  await page.mouse.click(at.x, at.y);
  await page.waitForFunction((id) => window.__plixtaCanvas.document.getState().selectedIds.join() === id, NOTE.id);

  await page.keyboard.press("Control+c");
  const stored = await page.evaluate(() => JSON.parse(sessionStorage.getItem("plixta-clipboard")));
  assert.equal(stored.v, 1);
  assert.equal(stored.boardId, board.id);
  assert.deepEqual(stored.elements.map((e) => e.id), [NOTE.id]);

  await page.keyboard.press("Control+v");
  await waitForCount(page, 2);
  let state = await canvasState(page);
  const pasted = state.elements[1];
  assert.notEqual(pasted.id, NOTE.id);
  assert.deepEqual([pasted.x, pasted.y, pasted.title, pasted.content], [NOTE.x + 20, NOTE.y + 20, "Plan", "Buy paint"]);
  assert.deepEqual(state.selectedIds, [pasted.id]);
  await waitForSavedElements(page, board.id, countIs(2));

  await page.waitForTimeout(SETTLE_MS);
  await page.keyboard.press("Control+d");
  await waitForCount(page, 3);
  state = await canvasState(page);
  const duplicate = state.elements[2];
  assert.deepEqual([duplicate.x, duplicate.y], [pasted.x + 20, pasted.y + 20], "a duplicate lands one step from the element it copies");
  assert.deepEqual(state.selectedIds, [duplicate.id]);
  await waitForSavedElements(page, board.id, countIs(3));

  await page.waitForTimeout(SETTLE_MS);
  await page.keyboard.press("Control+z");
  await waitForCount(page, 2);
  let saved = await waitForSavedElements(page, board.id, countIs(2));
  assert.deepEqual(saved.map((e) => e.id), [NOTE.id, pasted.id]);

  await page.waitForTimeout(SETTLE_MS);
  await page.keyboard.press("Control+Shift+z");
  await waitForCount(page, 3);
  saved = await waitForSavedElements(page, board.id, countIs(3));
  assert.deepEqual(saved.map((e) => e.id), [NOTE.id, pasted.id, duplicate.id]);

  await page.waitForTimeout(SETTLE_MS);
  await page.keyboard.press("Control+z");
  await page.waitForTimeout(SETTLE_MS);
  await page.keyboard.press("Control+z");
  await waitForCount(page, 1);
  saved = await waitForSavedElements(page, board.id, countIs(1));
  assert.deepEqual(saved.map((e) => [e.id, e.x, e.y]), [[NOTE.id, NOTE.x, NOTE.y]]);
  assert.deepEqual(errors, []);
  await page.context().close();
});

test("a text pasted from another application becomes a note at the view centre", { skip }, async () => {
  const { page, board, errors } = await pageWithBoard([]);
  await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: app.core.origin });
  assert.equal(await page.evaluate(() => sessionStorage.getItem("plixta-clipboard")), null, "no in-app entry, so Ctrl+V is the browser's paste");
  const at = await toScreen(page, 200, 200);
  await page.mouse.click(at.x, at.y);
  // What another application leaves on the system clipboard.
  await page.evaluate(() => navigator.clipboard.writeText("Shopping\n\nBread and milk"));
  await page.keyboard.press("Control+v");
  await waitForCount(page, 1);
  const { elements, viewport } = await canvasState(page);
  assert.deepEqual(
    [elements[0].type, elements[0].title, elements[0].content, elements[0].x, elements[0].y],
    ["note", "Shopping", "Bread and milk", viewport.panX, viewport.panY],
  );
  const saved = await waitForSavedElements(page, board.id, countIs(1));
  assert.equal(saved[0].content, "Bread and milk");
  assert.deepEqual(errors, []);
  await page.context().close();
});

test("a picture pasted from another application is stored by the core and placed at the view centre", { skip }, async () => {
  const { page, board, errors } = await pageWithBoard([]);
  await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: app.core.origin });
  const at = await toScreen(page, 200, 200);
  await page.mouse.click(at.x, at.y);
  await page.evaluate(async () => {
    const canvas = Object.assign(document.createElement("canvas"), { width: 64, height: 48 });
    const g = canvas.getContext("2d");
    g.fillStyle = "#d03020";
    g.fillRect(0, 0, 64, 48);
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
    await navigator.clipboard.write([new ClipboardItem({ "image/png": blob })]);
  });
  await page.keyboard.press("Control+v");
  const saved = await waitForSavedElements(page, board.id, (elements) => elements.length === 1 && elements[0].src);
  assert.equal(saved[0].type, "image");
  const { viewport } = await canvasState(page);
  const centre = [saved[0].x + saved[0].width / 2, saved[0].y + saved[0].height / 2];
  assert.ok(Math.abs(centre[0] - viewport.panX) <= saved[0].width / 2 && Math.abs(centre[1] - viewport.panY) <= saved[0].height / 2, `the picture covers the view centre: ${JSON.stringify(saved[0])}`);
  const picture = await invokeInPage(page, "load_image", { imagePath: saved[0].src });
  assert.equal(picture.status, 200, picture.text);
  assert.deepEqual(errors, []);
  await page.context().close();
});
