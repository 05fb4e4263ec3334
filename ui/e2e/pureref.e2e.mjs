// End-to-end test of the PureRef import in Chromium against the real core:
// a version 1.10 and a version 2 board picked through the sidebar's
// "Import PureRef board…" (the test host's open dialog chooses one file),
// and one dropped on the board page, each become a new, opened board whose
// saved file names stored pictures that exist with their thumbnails; while a
// note holds text the core refuses, the imported board is listed but not
// opened, and the toast says so.
// Run: node --test e2e/pureref.e2e.mjs
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtemp, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { findBinary, invokeInPage, launchBrowser, startCore } from "./harness.mjs";
import { createBoardInSidebar, hoverWorld, openPage, pollUntil, waitForBoardFile, waitForOpenBoard, worldToScreen } from "./boardPage.mjs";
import { loadPureRefWriters, sampleBoards } from "./pureRefFixtures.mjs";

const binary = findBinary();
const app = { core: undefined, browser: undefined, skip: !binary && "no plixta executable built" };
let folder;
let picked;
let boards;

before(async () => {
  if (!binary) return;
  const writers = await loadPureRefWriters();
  try {
    boards = await sampleBoards(writers);
  } finally {
    await writers.close();
  }
  folder = await mkdtemp(join(tmpdir(), "plixta-pureref-"));
  picked = join(folder, "Mood board.pur");
  app.core = await startCore({ args: ["--open-dialog-file", picked] });
  app.browser = await launchBrowser();
});

after(async () => {
  await app.browser?.close();
  await app.core?.stop();
  if (folder) await rm(folder, { recursive: true, force: true });
});

async function boardIds(page) {
  const answer = await invokeInPage(page, "list_boards");
  assert.equal(answer.status, 200, answer.text);
  return JSON.parse(answer.text).map((b) => b.id);
}

async function storedImages() {
  const root = join(app.core.dataRoot, "local", "images");
  return new Set(await readdir(root).catch(() => []));
}

/** Waits for the one board that is new since `before`, opened on the canvas; answers its saved file. */
async function importedBoard(page, before) {
  const added = await pollUntil(async () => {
    const ids = (await boardIds(page)).filter((id) => !before.includes(id));
    return ids.length > 0 && ids;
  }, { timeoutMs: 30_000 });
  assert.equal(added?.length, 1, "one new board");
  await waitForOpenBoard(page, added[0]);
  return waitForBoardFile(app.core, added[0], (data) => (data.elements.length === 4 ? data : null));
}

async function checkBoard(data) {
  assert.equal(data.board.name, "Mood board");
  const images = data.elements.filter((e) => e.type === "image");
  const notes = data.elements.filter((e) => e.type === "note");
  assert.equal(images.length, 3);
  assert.deepEqual(notes.map((n) => n.content), ["hello ‹world›"]);
  assert.deepEqual(data.elements.map((e) => e.zIndex), [0, 1, 2, 3]);
  const [rotated, mirrored, second] = images;
  assert.equal(rotated.rotation, 90);
  assert.equal(mirrored.mirroredX, true);
  assert.deepEqual(mirrored.crop, { x: 0, y: 0, width: 0.5, height: 1 });
  // The picture shown twice is stored once.
  assert.equal(rotated.src, mirrored.src);
  assert.notEqual(rotated.src, second.src);
  const stored = await storedImages();
  for (const image of images) {
    assert.ok(stored.has(image.src), `${image.src} is stored`);
    assert.ok(stored.has(image.thumbnailSrc), `${image.thumbnailSrc} is stored`);
  }
}

test("version 1.10 and version 2 boards picked through the sidebar become new boards", { skip: app.skip }, async () => {
  const { page, errors } = await openPage(app, { viewport: { width: 1280, height: 800 } });
  for (const bytes of [boards.v1, boards.v2]) {
    await writeFile(picked, bytes);
    const before = await boardIds(page);
    await page.getByRole("button", { name: "More new board options" }).click();
    await page.getByRole("menuitem", { name: "Import PureRef board…" }).click();
    const dialog = page.getByRole("dialog", { name: "Import PureRef board" });
    await dialog.getByRole("button", { name: "Choose file…" }).click();
    await dialog.waitFor({ state: "detached" });
    await checkBoard(await importedBoard(page, before));
    await page.getByText("3 images and 1 note.").first().waitFor();
  }
  assert.deepEqual(errors, []);
  await page.context().close();
});

test("a PureRef file dropped on the board page becomes a new, opened board", { skip: app.skip }, async () => {
  const { page, errors } = await openPage(app, { viewport: { width: 1280, height: 800 } });
  await createBoardInSidebar(page, "Drop target");
  const before = await boardIds(page);
  await page.evaluate((bytes) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(bytes)], "Mood board.pur"));
    const target = document.querySelector('[data-testid="canvas-slot"]');
    const init = { bubbles: true, cancelable: true, dataTransfer: transfer, clientX: 600, clientY: 400 };
    target.dispatchEvent(new DragEvent("dragover", init));
    target.dispatchEvent(new DragEvent("drop", init));
  }, [...boards.v2]);
  await checkBoard(await importedBoard(page, before));
  assert.deepEqual(errors, []);
  await page.context().close();
});

test("a board imported while a note holds refused text is listed, not opened, and the toast says so", { skip: app.skip }, async () => {
  const { page, errors } = await openPage(app, { viewport: { width: 1280, height: 800 } });
  const editingId = await createBoardInSidebar(page, "Held note");
  await hoverWorld(page, -100, -100);
  await page.keyboard.press("n");
  const note = await waitForBoardFile(app.core, editingId, (d) => d.elements.find((e) => e.type === "note"));
  const at = await worldToScreen(page, note.x + 40, note.y + 20);
  await page.mouse.dblclick(at.x, at.y);
  const editor = page.getByTestId("note-editor");
  await editor.waitFor();
  await page.keyboard.type("x < y");
  const refusal = "A note cannot contain the less-than sign (<) or the greater-than sign (>)";
  await page.getByRole("alert").filter({ hasText: refusal }).waitFor();

  await writeFile(picked, boards.v2);
  const before = await boardIds(page);
  await page.getByRole("button", { name: "More new board options" }).click();
  await page.getByRole("menuitem", { name: "Import PureRef board…" }).click();
  const dialog = page.getByRole("dialog", { name: "Import PureRef board" });
  await dialog.getByRole("button", { name: "Choose file…" }).click();
  const toast = page.locator("[data-sonner-toast]").filter({ hasText: "Imported “Mood board”" });
  await toast.waitFor({ timeout: 30_000 });
  assert.equal(
    (await toast.locator("[data-description]").textContent()).trim(),
    "3 images and 1 note. 1 note was written with ‹ and › in place of < and >, which Plixta cannot store in a note. " +
      "It is in your boards but was not opened. The text you are editing cannot be saved as it is. Change it or discard it, then open the board again.",
  );
  const added = (await boardIds(page)).filter((id) => !before.includes(id));
  assert.equal(added.length, 1, "the imported board is listed");
  await checkBoard(await waitForBoardFile(app.core, added[0], (data) => (data.elements.length === 4 ? data : null)));
  assert.equal(await page.locator('[data-testid="canvas-slot"]').getAttribute("data-board-id"), editingId);
  assert.equal(await editor.inputValue(), "x < y");
  assert.equal(await page.getByText(refusal).count(), 1, "the refusal is shown once");
  assert.deepEqual(errors, []);
  await page.context().close();
});
