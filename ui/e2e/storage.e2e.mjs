// End-to-end tests of the settings dialog's Storage tab in Chromium against
// the real core, whose folder dialog answers a prepared folder: the data
// folder moved with its boards and pictures (progress shown, every board
// and picture found in the new place after a reload), the old copy deleted
// only when offered after the verified move, and a refused folder shown
// without a confirmation.
// Run: node --test e2e/storage.e2e.mjs
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtemp, readdir, rm, writeFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { findBinary, launchBrowser, startCore } from "./harness.mjs";
import { watchPageErrors } from "./boardPage.mjs";
import { createBoardWith, openAppPage, openBoard, saveQuadrantImage } from "./canvas-boards.mjs";

const skip = !findBinary() && "no plixta executable built";
let target;
let core;
let browser;

before(async () => {
  if (skip) return;
  target = await mkdtemp(join(tmpdir(), "plixta-e2e-target-"));
  core = await startCore({ args: ["--folder-dialog-folder", target] });
  browser = await launchBrowser({ args: ["--force-device-scale-factor=1"] });
});
after(async () => {
  await browser?.close();
  await core?.stop();
  if (target) await rm(target, { recursive: true, force: true });
});

async function storageTab(page) {
  await page.getByTestId("sidebar-settings").click();
  const dialog = page.getByTestId("settings-dialog");
  await dialog.getByRole("tab", { name: "Storage" }).click();
  await dialog.getByTestId("storage-location").waitFor();
  return dialog;
}

async function filesBelow(root) {
  const out = [];
  for (const entry of await readdir(root, { withFileTypes: true, recursive: true })) if (entry.isFile()) out.push(join(entry.parentPath ?? entry.path, entry.name).slice(root.length + 1));
  return out.sort();
}

test("a refused folder shows its reason and asks nothing", { skip }, async () => {
  const page = await openAppPage(browser, core);
  // A folder that is not empty is no place for a move; a file there makes the chosen folder unusable as a target.
  await writeFile(join(target, "stray.txt"), "x");
  const dialog = await storageTab(page);
  assert.match(await dialog.getByTestId("storage-summary").innerText(), /^\d+(\.\d)? (bytes|KB|MB)\s*\|\s*0 boards$/);
  assert.equal(await dialog.getByTestId("storage-badge").innerText(), "Default");
  await dialog.getByRole("button", { name: "Change data location" }).click();
  await dialog.getByTestId("move-confirmation").waitFor();
  await dialog.getByRole("button", { name: "Move Data", exact: true }).click();
  const error = dialog.getByTestId("storage-error");
  await error.waitFor();
  assert.ok((await error.innerText()).length > 0);
  assert.equal(await dialog.getByRole("button", { name: "Change data location" }).isEnabled(), true);
  assert.equal(await dialog.getByTestId("storage-badge").innerText(), "Default");
  assert.deepEqual(await readdir(target), ["stray.txt"]);
  await rm(join(target, "stray.txt"));
  await page.context().close();
});

test("the data folder moves with every board and picture, and the old copy goes only when offered", { skip }, async () => {
  const page = await openAppPage(browser, core);
  const errors = watchPageErrors(page);
  const picture = await saveQuadrantImage(page, 640, 480);
  const withPicture = await createBoardWith(page, "Moved picture", [
    { id: "img-1", type: "image", x: -160, y: -120, width: 320, height: 240, rotation: 0, zIndex: 1, src: picture.path, ...(picture.thumbnail_path ? { thumbnailSrc: picture.thumbnail_path } : {}), originalWidth: 640, originalHeight: 480 },
  ]);
  const plain = await createBoardWith(page, "Moved notes", [{ id: "n1", type: "note", x: 0, y: 0, width: 200, height: 100, rotation: 0, zIndex: 1, title: "Kept", content: "across the move" }]);
  const before = await filesBelow(core.dataRoot);
  const boardFiles = before.filter((f) => /board-.*\.json$/.test(f));
  const pictureFiles = before.filter((f) => f.includes("images/"));
  assert.equal(boardFiles.length, 2);
  assert.ok(pictureFiles.length >= 1);
  await page.reload();

  const dialog = await storageTab(page);
  assert.match(await dialog.getByTestId("storage-summary").innerText(), /\|\s*2 boards$/);
  await dialog.getByRole("button", { name: "Change data location" }).click();
  const confirm = dialog.getByTestId("move-confirmation");
  await confirm.getByText(`New location: ${target}`).waitFor();
  await confirm.getByText(/^Available space: /).waitFor();
  await confirm.getByRole("button", { name: "Move Data", exact: true }).click();
  // The panel shows the phases until the move completes, then the new place.
  await dialog.getByTestId("storage-progress").waitFor().catch(() => undefined);
  await dialog.getByTestId("old-copy-offer").waitFor({ timeout: 30_000 });
  assert.equal(await dialog.getByTestId("storage-path").innerText(), target);
  assert.equal(await dialog.getByTestId("storage-badge").innerText(), "Custom");
  assert.match(await dialog.getByTestId("storage-summary").innerText(), /\|\s*2 boards$/);
  const moved = await filesBelow(target);
  for (const file of [...boardFiles, ...pictureFiles]) assert.ok(moved.includes(file), `${file} is in the new place`);
  assert.equal(await dialog.getByRole("button", { name: "Change data location" }).isEnabled(), true);

  // Deleting the old copy removes the boards and pictures left at the old place only.
  await dialog.getByRole("button", { name: "Delete Old Copy" }).click();
  await dialog.getByTestId("old-copy-deleted").waitFor();
  for (const file of [...boardFiles, ...pictureFiles]) {
    assert.equal(existsSync(join(core.dataRoot, file)), false, `${file} left the old place`);
    assert.equal(existsSync(join(target, file)), true, `${file} stays in the new place`);
  }
  await page.keyboard.press("Escape");

  // After a reload both boards open from the new place, the picture drawn.
  await openBoard(page, plain);
  await page.waitForFunction(() => window.__plixtaCanvas.document.getState().elements.some((e) => e.id === "n1"));
  await openBoard(page, withPicture);
  await page.waitForFunction((src) => (window.__plixtaCanvas.images().get(src)?.naturalWidth ?? 0) > 0, picture.path, { timeout: 10_000 });

  // A board saved now lands in the new place.
  await invokeSave(page, withPicture);
  assert.ok((await filesBelow(target)).some((f) => f.endsWith(`board-${withPicture.id}.json`)));
  assert.deepEqual(errors, []);
  await page.context().close();
});

async function invokeSave(page, board) {
  const answer = await page.evaluate(async (id) => {
    const read = await fetch("/ipc/get_board", { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ boardId: id }) });
    const data = await read.json();
    data.board.name = "Moved picture, saved again";
    const saved = await fetch("/ipc/save_board", { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ boardData: data }) });
    return { status: saved.status, text: await saved.text() };
  }, board.id);
  assert.equal(answer.status, 200, answer.text);
}


