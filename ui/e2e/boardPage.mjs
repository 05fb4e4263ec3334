// Board-page steps shared by the end-to-end tests, on top of harness.mjs (which
// starts the core and the browser): one core and browser per test file, a page
// that records its errors, boards made through the sidebar, the board file
// polled until the autosave has written what a step expects, and pointer
// steps at world points of a board shown at zoom 1 with the world origin in
// the middle of the canvas (a fresh board's view).
//
//   const app = withCoreAndBrowser();                  // registers before/after
//   test("…", { skip: app.skip }, async () => {
//     const { page, errors } = await openPage(app, { viewport: { width: 1280, height: 800 } });
//     const boardId = await createBoardInSidebar(page, "Name");
//     await clickWorld(page, 0, 0);
//     await waitForBoardFile(app.core, boardId, (data) => data.elements.length === 1);
//   });
import { before, after } from "node:test";
import assert from "node:assert/strict";
import { readdir, readFile } from "node:fs/promises";
import { join } from "node:path";
import { findBinary, invokeInPage, launchBrowser, openApp, startCore } from "./harness.mjs";

/**
 * Starts the core and the browser before the file's tests and stops them after.
 * Answers `{ core, browser, skip }`: `core` and `browser` are set once the
 * tests run; `skip` is the reason to skip them when no executable is built.
 */
export function withCoreAndBrowser(browserOptions = {}) {
  const binary = findBinary();
  const app = { core: undefined, browser: undefined, skip: !binary && "no plixta executable built" };
  before(async () => {
    if (!binary) return;
    app.core = await startCore();
    app.browser = await launchBrowser(browserOptions);
  });
  after(async () => {
    await app.browser?.close();
    await app.core?.stop();
  });
  return app;
}

/** Collects the page's uncaught errors into the answered list. */
export function watchPageErrors(page) {
  const errors = [];
  page.on("pageerror", (error) => errors.push(error));
  return errors;
}

/** A new page with the app loaded (`context` as for a browser context), once its sidebar shows. */
export async function openPage(app, context = {}) {
  const page = await openApp(app.browser, app.core, { context });
  const errors = watchPageErrors(page);
  await page.getByTestId("sidebar").waitFor();
  return { page, errors };
}

/** Calls `read` until it answers something truthy and answers that; when time runs out, its last answer. */
export async function pollUntil(read, { timeoutMs = 6000, intervalMs = 100 } = {}) {
  const start = Date.now();
  let last;
  while (Date.now() - start < timeoutMs) {
    last = await read();
    if (last) return last;
    await new Promise((resolve) => setTimeout(resolve, intervalMs));
  }
  return last;
}

// How long a step waits for the autosave to write what it expects (the machine may be busy).
const AUTOSAVE_WAIT_MS = 10_000;

async function findFile(root, name) {
  for (const entry of await readdir(root, { withFileTypes: true })) {
    const path = join(root, entry.name);
    if (entry.isFile() && entry.name === name) return path;
    if (entry.isDirectory()) {
      const found = await findFile(path, name);
      if (found) return found;
    }
  }
  return null;
}

/** Where the file of this name lies under the core's data root, or null while there is none. */
export function findDataFile(core, name) {
  return findFile(core.dataRoot, name);
}

/** Where a board's file lies under the core's data root, or null while there is none. */
export function findBoardFile(core, boardId) {
  return findDataFile(core, `board-${boardId}.json`);
}

/** Polls the board's file on disk until `pick` answers something for its contents, and answers that. */
export async function waitForBoardFile(core, boardId, pick, timeoutMs = AUTOSAVE_WAIT_MS) {
  let last = null;
  const picked = await pollUntil(async () => {
    const file = await findBoardFile(core, boardId);
    if (!file) return null;
    try {
      last = JSON.parse(await readFile(file, "utf8"));
      return pick(last);
    } catch {
      return null; // mid-write: try again
    }
  }, { timeoutMs });
  if (!picked) assert.fail(`board file never matched; last elements: ${JSON.stringify(last?.elements)}`);
  return picked;
}

/** The board's elements as the core answers them through `get_board`. */
export async function savedElements(page, boardId) {
  const answer = await invokeInPage(page, "get_board", { boardId });
  assert.equal(answer.status, 200, answer.text);
  return JSON.parse(answer.text).elements;
}

/** Polls the core's copy of the board until `check` accepts its elements, and answers them. */
export async function waitForSavedElements(page, boardId, check, timeoutMs = AUTOSAVE_WAIT_MS) {
  let last;
  const matched = await pollUntil(async () => {
    last = await savedElements(page, boardId);
    return check(last) ? last : null;
  }, { timeoutMs, intervalMs: 150 });
  if (!matched) assert.fail(`the board file never matched; last elements: ${JSON.stringify(last)}`);
  return matched;
}

/** The sidebar row of the board with this name. */
export const boardRow = (page, name) => page.locator(`[data-testid="board-row"]:has(button[aria-label="Select board ${name}"])`);

/** Adds a board through the sidebar's new-board field and waits for its row. */
export async function addBoardInSidebar(page, name) {
  await page.getByTestId("new-board").click();
  await page.getByLabel("New board name").fill(name);
  await page.getByLabel("New board name").press("Enter");
  await boardRow(page, name).waitFor();
}

/** Waits until the canvas shows the board with this id. */
export function waitForOpenBoard(page, boardId) {
  return page.waitForFunction((id) => document.querySelector('[data-testid="canvas-slot"]')?.dataset.boardId === id, boardId);
}

/** Adds a board through the sidebar (which opens it) and waits for its canvas; answers its id. */
export async function createBoardInSidebar(page, name) {
  await addBoardInSidebar(page, name);
  const id = await boardRow(page, name).getAttribute("data-board-id");
  await waitForOpenBoard(page, id);
  return id;
}

/** The open board's canvas. */
export const boardCanvas = (page) => page.locator('[data-testid="canvas-slot"] canvas');

/** Client point of a world point, for a view at zoom 1 with the world origin at the canvas centre. */
export async function worldToScreen(page, x, y) {
  const box = await boardCanvas(page).boundingBox();
  return { x: box.x + box.width / 2 + x, y: box.y + box.height / 2 + y };
}

/** Moves the pointer onto a world point, with a move beside it first so the canvas sees it arrive. */
export async function hoverWorld(page, x, y) {
  const p = await worldToScreen(page, x, y);
  await page.mouse.move(p.x, p.y);
  await page.mouse.move(p.x + 1, p.y + 1);
  await page.mouse.move(p.x, p.y);
}

/** Presses a creation key with the pointer at a world point, so the element lands there. */
export async function createAt(page, key, x, y) {
  await hoverWorld(page, x, y);
  await page.keyboard.press(key);
}

/** Clicks a world point (`shift` holds the Shift key; the rest are the mouse's click options). */
export async function clickWorld(page, x, y, { shift = false, ...options } = {}) {
  const p = await worldToScreen(page, x, y);
  if (shift) await page.keyboard.down("Shift");
  await page.mouse.click(p.x, p.y, options);
  if (shift) await page.keyboard.up("Shift");
}

/** Presses, moves in `steps` and releases, between two world points given as [x, y]. */
export async function dragWorld(page, from, to, { steps = 10 } = {}) {
  const a = await worldToScreen(page, ...from), b = await worldToScreen(page, ...to);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move(b.x, b.y, { steps });
  await page.mouse.up();
}
