// End-to-end test of the board tree and the open board's autosave in Chromium
// against the real core: a small tree built by drag and drop, a board edited
// on the canvas, then a restart of the core on the same data folder, after
// which tree, order, content and viewport must be as they were, on screen and
// in the files.
// Run: node --test e2e/boards.e2e.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { invokeInPage, openApp, startCore } from "./harness.mjs";
import { addBoardInSidebar, boardRow, findBoardFile, findDataFile, openPage, pollUntil, waitForOpenBoard, watchPageErrors, withCoreAndBrowser, worldToScreen } from "./boardPage.mjs";

const app = withCoreAndBrowser();

const open = () => openPage(app, { viewport: { width: 1280, height: 800 } });
const treeNames = (page) =>
  page.locator('[data-testid="board-row"]').evaluateAll((rows) => rows.map((r) => `${r.dataset.depth}:${r.querySelector('[aria-label^="Select board "]').textContent}`));

async function createBoard(page, name) {
  await addBoardInSidebar(page, name);
  await page.waitForFunction((n) => document.querySelector('[aria-current="page"]')?.textContent?.includes(n), name);
}

const waitForFile = (predicate) => pollUntil(predicate, { timeoutMs: 5000 });

test("tree, order, content and viewport survive a restart", { skip: app.skip }, async () => {
  const { page, errors } = await open();
  for (const name of ["Alpha", "Beta", "Gamma"]) await createBoard(page, name);
  assert.deepEqual(await treeNames(page), ["0:Alpha", "0:Beta", "0:Gamma"]);

  // Gamma above Alpha; Beta into Alpha.
  await boardRow(page, "Gamma").dragTo(boardRow(page, "Alpha"), { targetPosition: { x: 40, y: 2 } });
  await page.waitForFunction(() => document.querySelector('[data-testid="board-row"] [aria-label^="Select board "]')?.textContent === "Gamma");
  const alphaBox = await boardRow(page, "Alpha").boundingBox();
  await boardRow(page, "Beta").dragTo(boardRow(page, "Alpha"), { targetPosition: { x: 40, y: alphaBox.height / 2 } });
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="board-row"][data-depth="1"]').length === 1);
  assert.deepEqual(await treeNames(page), ["0:Gamma", "0:Alpha", "1:Beta"]);

  // Give Alpha a note through the core, then edit it on the canvas.
  await boardRow(page, "Alpha").click();
  const alphaId = await boardRow(page, "Alpha").getAttribute("data-board-id");
  const file = JSON.parse((await invokeInPage(page, "get_board", { boardId: alphaId })).text);
  const note = { id: "0b5b1f7e-3c1d-4c55-9a3e-2f7d2c1b8a90", type: "note", x: 100, y: 100, width: 200, height: 150, rotation: 0, zIndex: 0, title: "Hello", content: "World" };
  const seeded = await invokeInPage(page, "save_board", { boardData: { board: file.board, elements: [note], viewport: { zoom: 1, panX: 0, panY: 0 } } });
  assert.equal(seeded.status, 200, seeded.text);
  await boardRow(page, "Gamma").click();
  await boardRow(page, "Alpha").click();
  await waitForOpenBoard(page, alphaId);

  // Zoom around the note's centre first (saves nothing by itself, and keeps
  // the note under the pointer), then move the note (saves both).
  // The world origin sits at the canvas centre; the note's centre is at 200, 175.
  const centre = await worldToScreen(page, 200, 175);
  await page.mouse.move(centre.x, centre.y);
  await page.keyboard.down("Control");
  await page.mouse.wheel(0, -100);
  await page.keyboard.up("Control");
  await page.waitForTimeout(300);
  await page.mouse.down();
  await page.mouse.move(centre.x + 60, centre.y + 30, { steps: 8 });
  await page.mouse.up();

  const boardFile = await findBoardFile(app.core, alphaId);
  assert.ok(boardFile, "the board file exists");
  const saved = await waitForFile(async () => {
    const data = JSON.parse(await readFile(boardFile, "utf8"));
    return data.elements[0]?.x !== 100 ? data : null;
  });
  assert.ok(saved, "the move was saved");
  const moved = saved.elements[0];
  assert.equal(saved.elements.length, 1);
  assert.equal(moved.title, "Hello");
  const viewport = saved.viewport;
  assert.ok(viewport, "the viewport was saved with the move");

  await page.context().close();
  await app.core.restart();

  const again = await open();
  await boardRow(again.page, "Alpha").waitFor();
  assert.deepEqual(await treeNames(again.page), ["0:Gamma", "0:Alpha", "1:Beta"]);
  await boardRow(again.page, "Alpha").click();
  await waitForOpenBoard(again.page, alphaId);
  const reopened = JSON.parse((await invokeInPage(again.page, "get_board", { boardId: alphaId })).text);
  assert.deepEqual(reopened.elements.map((e) => [e.id, e.x, e.y]), [[moved.id, moved.x, moved.y]]);
  assert.deepEqual(reopened.viewport, viewport);

  // The index on disk: Beta nested under Alpha, Gamma sorted before Alpha.
  const index = JSON.parse(await readFile(await findDataFile(app.core, "boards.json"), "utf8"));
  const entries = (index.boards ?? index).filter((b) => !b.isTemplate);
  const byName = Object.fromEntries(entries.map((b) => [b.name, b]));
  assert.equal(byName.Beta.parentId, alphaId);
  assert.ok(byName.Gamma.sortKey < byName.Alpha.sortKey, `${byName.Gamma.sortKey} < ${byName.Alpha.sortKey}`);
  assert.deepEqual([...errors, ...again.errors], []);
  await again.page.context().close();
});

test("a fresh data folder offers the sample board", { skip: app.skip }, async () => {
  const fresh = await startCore();
  try {
    const page = await openApp(app.browser, fresh, { context: { viewport: { width: 1280, height: 800 } } });
    await page.getByTestId("sample-board").click();
    await boardRow(page, "Sample board").waitFor();
    const id = await boardRow(page, "Sample board").getAttribute("data-board-id");
    await waitForOpenBoard(page, id);
    const data = JSON.parse((await invokeInPage(page, "get_board", { boardId: id })).text);
    assert.equal(data.elements.length, 8);
    assert.ok(data.elements.every((e) => e.type === "image" && e.src));
    await page.context().close();
  } finally {
    await fresh.stop();
  }
});

test("the header shows the breadcrumb, renames the open board in place and goes home", { skip: app.skip }, async () => {
  const fresh = await startCore();
  try {
    let page = await openApp(app.browser, fresh, { context: { viewport: { width: 1280, height: 800 } } });
    const errors = watchPageErrors(page);
    await page.getByTestId("sidebar").waitFor();
    for (const name of ["Parent", "Child"]) await createBoard(page, name);
    const parentId = await boardRow(page, "Parent").getAttribute("data-board-id");
    const childId = await boardRow(page, "Child").getAttribute("data-board-id");
    const moved = await invokeInPage(page, "update_board_parent", { boardId: childId, parentId });
    assert.equal(moved.status, 200, moved.text);
    await page.context().close();

    page = await openApp(app.browser, fresh, { context: { viewport: { width: 1280, height: 800 } } });
    page.on("pageerror", (error) => errors.push(error));
    await boardRow(page, "Child").click();
    const nav = page.getByRole("navigation", { name: "Board navigation" });
    await nav.getByRole("button", { name: "Navigate to Parent" }).waitFor();
    assert.equal(await page.getByTestId("home-button").count(), 0);

    await page.getByTestId("board-title").dblclick();
    await page.getByLabel("Board name").fill("Kid");
    await page.getByLabel("Board name").press("Enter");
    await boardRow(page, "Kid").waitFor();
    const renamed = await waitForFile(async () => {
      const data = JSON.parse((await invokeInPage(page, "get_board", { boardId: childId })).text);
      return data.board.name === "Kid" && data.board;
    });
    assert.equal(renamed.name, "Kid");

    await boardRow(page, "Parent").getByTestId("board-options").click();
    await page.getByTestId("board-set-home").click();
    await page.getByText("This board is now your home board.").waitFor();
    await page.getByTestId("home-button").click();
    await waitForOpenBoard(page, parentId);
    assert.equal(await page.getByTestId("home-button").getAttribute("aria-label"), "Already on home board");
    await page.getByTestId("back-button").click();
    await waitForOpenBoard(page, childId);
    assert.deepEqual(errors, []);
    await page.context().close();
  } finally {
    await fresh.stop();
  }
});

test("the sidebar's handle collapses and expands it, and the drawer of a narrow window closes once a board is picked", { skip: app.skip }, async () => {
  const { page, errors } = await open();
  for (const name of ["Left", "Right"]) await createBoard(page, name);
  // The open board's name button carries the current-page mark, not its row.
  assert.equal(await boardRow(page, "Right").getByRole("button", { name: "Select board Right" }).getAttribute("aria-current"), "page");
  assert.equal(await boardRow(page, "Right").getAttribute("aria-current"), null);

  const handle = page.getByTestId("sidebar-handle");
  const box = await handle.boundingBox();
  assert.deepEqual([box.width, box.height], [12, 48]);
  const sidebarBox = await page.getByTestId("sidebar").boundingBox();
  assert.ok(Math.abs(box.x - (sidebarBox.x + sidebarBox.width)) <= 1, "on the sidebar's right edge");
  await page.getByRole("button", { name: "Collapse sidebar" }).click();
  await page.getByTestId("sidebar").waitFor({ state: "detached" });
  await page.getByRole("button", { name: "Expand sidebar" }).click();
  await page.getByTestId("sidebar").waitFor();

  await page.setViewportSize({ width: 600, height: 800 });
  await page.getByTestId("mobile-sidebar-toggle").click();
  await page.locator('[data-testid="sidebar"][data-variant="drawer"]').waitFor();
  const leftId = await boardRow(page, "Left").getAttribute("data-board-id");
  await boardRow(page, "Left").click();
  await waitForOpenBoard(page, leftId);
  await page.locator('[data-testid="sidebar"][data-variant="drawer"]').waitFor({ state: "detached" });
  assert.deepEqual(errors, []);
  await page.context().close();
});

test("a changed view alone is saved when the board is left or the page is hidden", { skip: app.skip }, async () => {
  const { page, errors } = await open();
  await createBoard(page, "View A");
  await createBoard(page, "View B");
  const idA = await boardRow(page, "View A").getAttribute("data-board-id");
  const idB = await boardRow(page, "View B").getAttribute("data-board-id");
  const viewOf = async (id) => JSON.parse((await invokeInPage(page, "get_board", { boardId: id })).text).viewport;
  const zoomIn = async () => {
    const centre = await worldToScreen(page, 0, 0);
    await page.mouse.move(centre.x, centre.y);
    await page.keyboard.down("Control");
    await page.mouse.wheel(0, -100);
    await page.keyboard.up("Control");
  };

  // Zoomed, then another board opened: the view reaches the left board's file.
  await zoomIn();
  await boardRow(page, "View A").click();
  await waitForOpenBoard(page, idA);
  const savedB = await waitForFile(async () => ((await viewOf(idB))?.zoom ?? 1) > 1 && (await viewOf(idB)));
  assert.ok(savedB, "the view of the board left was saved");

  // Zoomed, then the page hidden (the window minimised or covered).
  await zoomIn();
  await page.evaluate(() => {
    Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true });
    document.dispatchEvent(new Event("visibilitychange"));
  });
  const savedA = await waitForFile(async () => ((await viewOf(idA))?.zoom ?? 1) > 1 && (await viewOf(idA)));
  assert.ok(savedA, "the view of the hidden page's board was saved");
  assert.deepEqual(errors, []);
  await page.context().close();
});
