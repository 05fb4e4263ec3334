// End-to-end test of the image crop editor in Chromium against the real core:
// a picture stored by `save_image` and placed on a board is cropped through
// its context menu's "Crop…" (a preset, a drag of the crop rectangle, Apply),
// the board file gets the crop and the box that keeps the visible part in
// place, and "Reset Crop" brings the whole picture back at the same scale.
// Run: node --test e2e/crop.e2e.mjs
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { findBinary, invokeInPage, launchBrowser, openApp, startCore } from "./harness.mjs";

const binary = findBinary();
let core;
let browser;

const IMAGE_ID = "6f1d2c3b-4a5e-4f60-8a7b-9c0d1e2f3a4b";
const ELEMENT_ID = "00000000-0000-4000-8000-000000000001";
const rowOf = (page, name) => page.locator(`[data-testid="board-row"]:has(button[aria-label="Select board ${name}"])`);

before(async () => {
  if (!binary) return;
  core = await startCore();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await core?.stop();
});

async function boardElements(page, boardId) {
  const answer = await invokeInPage(page, "get_board", { boardId });
  assert.equal(answer.status, 200, answer.text);
  return JSON.parse(answer.text).elements;
}

/** Polls the board file (the autosave writes it shortly after a change) until `check` accepts its elements. */
async function waitForElements(page, boardId, check) {
  let last;
  for (let i = 0; i < 80; i += 1) {
    last = await boardElements(page, boardId);
    if (check(last)) return last;
    await page.waitForTimeout(150);
  }
  assert.fail(`the board file never matched; last elements: ${JSON.stringify(last)}`);
}

/** A 400 × 200 PNG drawn in the page, as standard Base64. */
function pictureBase64(page) {
  return page.evaluate(async () => {
    const canvas = document.createElement("canvas");
    canvas.width = 400;
    canvas.height = 200;
    const ctx = canvas.getContext("2d");
    ctx.fillStyle = "#c22";
    ctx.fillRect(0, 0, 200, 200);
    ctx.fillStyle = "#22c";
    ctx.fillRect(200, 0, 200, 200);
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let text = "";
    for (const b of bytes) text += String.fromCharCode(b);
    return btoa(text);
  });
}

/** Opens "Crop…" from the element's menu, retrying while the picture is still loading. */
async function openCropEditor(page, point) {
  const editor = page.getByTestId("image-crop-editor");
  for (let attempt = 0; attempt < 20; attempt += 1) {
    await page.mouse.click(point.x, point.y, { button: "right" });
    await page.getByTestId("context-menu").getByRole("menuitem", { name: "Crop…" }).click();
    await editor.waitFor();
    if (await editor.getByTestId("crop-frame").count()) return editor;
    await editor.getByRole("button", { name: "Cancel" }).click();
    await editor.waitFor({ state: "detached" });
    await page.waitForTimeout(250);
  }
  assert.fail("the picture never finished loading in the crop editor");
}

test("Crop… crops an image in place, and Reset Crop shows the whole picture again", { skip: !binary && "no plixta executable built" }, async () => {
  const page = await openApp(browser, core, { context: { viewport: { width: 1280, height: 800 } } });
  const errors = [];
  page.on("pageerror", (error) => errors.push(error));

  await page.getByTestId("sidebar").waitFor();
  for (const name of ["Crop", "Crop (other)"]) {
    await page.getByTestId("new-board").click();
    await page.getByLabel("New board name").fill(name);
    await page.getByLabel("New board name").press("Enter");
    await rowOf(page, name).waitFor();
  }
  const boardId = await rowOf(page, "Crop").getAttribute("data-board-id");

  // The core stores the picture; the board file gets an image element for it, centred on the origin.
  const saved = await invokeInPage(page, "save_image", { imageId: IMAGE_ID, data: await pictureBase64(page), imageFormat: "original", backgroundConversion: false });
  assert.equal(saved.status, 200, saved.text);
  const stored = JSON.parse(saved.text);
  assert.deepEqual([stored.width, stored.height], [400, 200]);
  const placed = {
    id: ELEMENT_ID, type: "image", x: -200, y: -100, width: 400, height: 200, rotation: 0, zIndex: 1,
    src: stored.path, originalWidth: 400, originalHeight: 200, ...(stored.thumbnail_path ? { thumbnailSrc: stored.thumbnail_path } : {}),
  };
  const file = JSON.parse((await invokeInPage(page, "get_board", { boardId })).text);
  const seeded = await invokeInPage(page, "save_board", { boardData: { board: file.board, elements: [placed], viewport: { zoom: 1, panX: 0, panY: 0 } } });
  assert.equal(seeded.status, 200, seeded.text);
  await rowOf(page, "Crop").click();
  await page.waitForFunction((id) => document.querySelector('[data-testid="canvas-slot"]')?.dataset.boardId === id, boardId);
  const onElement = async (x, y) => {
    const box = await page.locator('[data-testid="canvas-slot"] canvas').boundingBox();
    return { x: box.x + box.width / 2 + x, y: box.y + box.height / 2 + y };
  };

  // 1:1 fits the opening three-quarters to the middle half; dragging the rectangle far left pins it to the left edge.
  const editor = await openCropEditor(page, await onElement(0, 0));
  await editor.getByRole("button", { name: "1:1", exact: true }).click();
  const rect = await editor.getByTestId("crop-rect").boundingBox();
  await page.mouse.move(rect.x + rect.width / 2, rect.y + rect.height / 2);
  await page.mouse.down();
  await page.mouse.move(rect.x - 600, rect.y + rect.height / 2, { steps: 4 });
  await editor.getByTestId("crop-ratio-label").waitFor();
  assert.equal(await editor.getByTestId("crop-ratio-label").textContent(), "1:1");
  await page.mouse.up();
  await editor.getByRole("button", { name: "Apply" }).click();
  await editor.waitFor({ state: "detached" });

  // The left half stays where it was on the board; the element shrinks to it.
  let [cropped] = await waitForElements(page, boardId, (list) => list[0]?.crop !== undefined);
  assert.deepEqual(cropped.crop, { x: 0, y: 0, width: 0.5, height: 1 });
  assert.deepEqual([cropped.x, cropped.y, cropped.width, cropped.height], [placed.x, placed.y, 200, 200]);

  // The picture reloads from storage without a fault.
  const leftHalf = await onElement(-100, 0);
  await page.mouse.click(leftHalf.x, leftHalf.y, { button: "right" });
  await page.getByTestId("context-menu").getByRole("menuitem", { name: "Reload Image" }).click();

  // Reset Crop: the whole picture again at the same scale, the left half not moving.
  await page.mouse.click(leftHalf.x, leftHalf.y, { button: "right" });
  await page.getByTestId("context-menu").getByRole("menuitem", { name: "Reset Crop" }).click();
  [cropped] = await waitForElements(page, boardId, (list) => list[0]?.crop === undefined);
  assert.deepEqual([cropped.x, cropped.y, cropped.width, cropped.height], [placed.x, placed.y, 400, 200]);

  // Without a crop the menu no longer offers the reset.
  const middle = await onElement(0, 0);
  await page.mouse.click(middle.x, middle.y, { button: "right" });
  const menu = page.getByTestId("context-menu");
  await menu.getByRole("menuitem", { name: "Crop…" }).waitFor();
  assert.equal(await menu.getByRole("menuitem", { name: "Reset Crop" }).count(), 0);
  await page.keyboard.press("Escape");

  assert.deepEqual(errors, []);
  await page.context().close();
});
