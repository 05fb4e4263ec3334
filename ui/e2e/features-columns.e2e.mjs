// End-to-end test of columns and swatches against the real core: a column
// made from the toolbar takes a note dropped on it and lets it go when the
// note is dragged out; C makes another column; S makes a swatch, which its
// menu's "Edit Color" recolours. Every step is checked in the board file.
// Run: node --test e2e/features-columns.e2e.mjs
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readdir, readFile } from "node:fs/promises";
import { join } from "node:path";
import { findBinary, launchBrowser, openApp, startCore } from "./harness.mjs";

const binary = findBinary();
let core;
let browser;

before(async () => {
  if (!binary) return;
  core = await startCore();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await core?.stop();
});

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

/** Polls the board file until `pick` answers something. */
async function waitForBoard(boardId, pick, timeoutMs = 8000) {
  const start = Date.now();
  let last = null;
  while (Date.now() - start < timeoutMs) {
    const file = await findFile(core.dataRoot, `board-${boardId}.json`);
    if (file) {
      try {
        last = JSON.parse(await readFile(file, "utf8"));
        const picked = pick(last);
        if (picked) return picked;
      } catch {
        // mid-write: try again
      }
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.fail(`board file never matched; last elements: ${JSON.stringify(last?.elements)}`);
}

const rowOf = (page, name) => page.locator(`[data-testid="board-row"]:has(button[aria-label="Select board ${name}"])`);

async function createBoard(page, name) {
  await page.getByTestId("new-board").click();
  await page.getByLabel("New board name").fill(name);
  await page.getByLabel("New board name").press("Enter");
  await rowOf(page, name).waitFor();
  const id = await rowOf(page, name).getAttribute("data-board-id");
  await page.waitForFunction((boardId) => document.querySelector('[data-testid="canvas-slot"]')?.dataset.boardId === boardId, id);
  return id;
}

/** Screen point of a world point (a fresh board shows the world origin at the canvas centre, zoom 1). */
async function screenOf(page, x, y) {
  const box = await page.locator('[data-testid="canvas-slot"] canvas').boundingBox();
  return { x: box.x + box.width / 2 + x, y: box.y + box.height / 2 + y };
}

async function hoverWorld(page, x, y) {
  const p = await screenOf(page, x, y);
  await page.mouse.move(p.x + 1, p.y + 1);
  await page.mouse.move(p.x, p.y);
}

/** Presses, moves in steps and releases, between two world points. */
async function dragWorld(page, from, to) {
  const a = await screenOf(page, ...from), b = await screenOf(page, ...to);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move(b.x, b.y, { steps: 12 });
  await page.mouse.up();
}

/** The column title editor opens after a column is created; leave it with the default title. */
async function closeTitleEditor(page) {
  const input = page.getByTestId("column-title-input");
  await input.waitFor();
  await input.press("Enter");
  await input.waitFor({ state: "detached" });
}

const ofType = (type) => (data) => data.elements.filter((e) => e.type === type);

test("columns and swatches on a board", { skip: !binary && "no plixta executable built" }, async () => {
  const page = await openApp(browser, core, { context: { viewport: { width: 1400, height: 900 } } });
  const errors = [];
  page.on("pageerror", (error) => errors.push(error));
  await page.getByTestId("sidebar").waitFor();
  const boardId = await createBoard(page, "Columns");

  // A column from the toolbar lands at the view centre.
  await page.getByRole("button", { name: "Add Column (C)" }).click();
  await closeTitleEditor(page);
  const [column] = await waitForBoard(boardId, (d) => (ofType("column")(d).length === 1 ? ofType("column")(d) : null));
  assert.equal(column.title, "New Column");
  assert.deepEqual([column.width, column.height, column.padding], [400, 600, 16]);

  // A note made with N beside it, dragged onto the column, becomes its first child.
  await hoverWorld(page, column.x + 450, column.y + 200);
  await page.keyboard.press("n");
  const [note] = await waitForBoard(boardId, (d) => (ofType("note")(d).length === 1 ? ofType("note")(d) : null));
  const noteCentre = [note.x + 40, note.y + 20];
  await dragWorld(page, noteCentre, [column.x + 200, column.y + 120]);
  const inColumn = await waitForBoard(boardId, (d) => {
    const c = ofType("column")(d)[0];
    const n = ofType("note")(d)[0];
    return c.children.includes(n.id) && n.x === c.x + 16 ? { c, n } : null;
  });
  assert.equal(inColumn.n.y, column.y + 44);
  assert.equal(inColumn.n.width, 368);

  // Dragged out onto empty canvas, it leaves the column and stays where it was let go.
  await dragWorld(page, [inColumn.n.x + 40, inColumn.n.y + 20], [column.x + 480, column.y + 300]);
  const out = await waitForBoard(boardId, (d) => (ofType("column")(d)[0].children.length === 0 ? ofType("note")(d)[0] : null));
  assert.ok(out.x > column.x + column.width, `note left at x ${out.x}`);

  // C with the pointer over the canvas makes a second column there.
  await hoverWorld(page, column.x - 500, column.y - 300);
  await page.keyboard.press("c");
  await closeTitleEditor(page);
  const second = await waitForBoard(boardId, (d) => ofType("column")(d).find((c) => c.id !== column.id));

  // Its plus button, shown once it is selected, adds a note as its last child and opens the note editor.
  const body = await screenOf(page, second.x + 200, second.y + 300);
  await page.mouse.click(body.x, body.y);
  await hoverWorld(page, second.x + 200, second.y + second.height - 16 - 12);
  const plus = await screenOf(page, second.x + 200, second.y + second.height - 16 - 12);
  await page.mouse.click(plus.x, plus.y);
  await page.getByTestId("column-add-menu").getByRole("menuitem", { name: "Note" }).click();
  await page.getByTestId("note-editor").waitFor();
  await page.keyboard.press("Escape");
  const added = await waitForBoard(boardId, (d) => {
    const c = ofType("column")(d).find((e) => e.id === second.id);
    return c.children.length === 1 ? d.elements.find((e) => e.id === c.children[0]) : null;
  });
  assert.deepEqual([added.type, added.x, added.y, added.width, added.height], ["note", second.x + 16, second.y + 44, 368, 100]);

  // S makes a swatch; its menu's "Edit Color" takes a short hex form and saves the normal form.
  await hoverWorld(page, column.x + 450, column.y - 350);
  await page.keyboard.press("s");
  const [swatch] = await waitForBoard(boardId, (d) => (ofType("swatch")(d).length === 1 ? ofType("swatch")(d) : null));
  assert.equal(swatch.color, "#2c7a7b");
  const onSwatch = await screenOf(page, swatch.x + 40, swatch.y + 30);
  await page.mouse.click(onSwatch.x, onSwatch.y, { button: "right" });
  await page.getByTestId("context-menu").getByRole("menuitem", { name: "Edit Color" }).click();
  const field = page.getByLabel("Hex color value");
  await field.fill("#ff00");
  await page.getByText("Enter a valid hex color (e.g. #FF0000, #f00)").waitFor();
  assert.equal(await page.getByRole("button", { name: "Save" }).isDisabled(), true);
  await field.fill("F00");
  await page.getByRole("button", { name: "Save" }).click();
  await page.getByTestId("hex-color-editor").waitFor({ state: "detached" });
  await waitForBoard(boardId, (d) => ofType("swatch")(d)[0].color === "#ff0000");

  // "Pick Color" takes the colour of the next pixel pressed: the middle of the butter note.
  await page.mouse.click(onSwatch.x, onSwatch.y, { button: "right" });
  await page.getByTestId("context-menu").getByRole("menuitem", { name: "Pick Color" }).click();
  const onNote = await screenOf(page, out.x + 60, out.y + 24);
  await page.mouse.click(onNote.x, onNote.y);
  const picked = await waitForBoard(boardId, (d) => (ofType("swatch")(d)[0].color !== "#ff0000" ? ofType("swatch")(d)[0].color : null));
  assert.ok(["#413611", "#534518", "#f2dd9d", "#e7ce81"].includes(picked), `picked ${picked}`);

  assert.deepEqual(errors.map(String), []);
});
