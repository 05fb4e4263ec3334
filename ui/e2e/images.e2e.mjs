// End-to-end test of the image import in Chromium against the real core:
// pictures dropped on an empty board are stored by `save_image`, land on the
// board with their stored names and thumbnails, are reported in one summary,
// and reach the board file; a dropped text file is refused before anything is
// sent.
// Run: node --test e2e/images.e2e.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { access, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { invokeInPage } from "./harness.mjs";
import { createBoardInSidebar, openPage, savedElements, waitForSavedElements, withCoreAndBrowser, worldToScreen } from "./boardPage.mjs";

const app = withCoreAndBrowser();

async function openBoard(name) {
  const { page, errors } = await openPage(app, { viewport: { width: 1280, height: 800 } });
  const boardId = await createBoardInSidebar(page, name);
  return { page, errors, boardId };
}

/** Drops files made in the page (PNG pictures drawn on a canvas, or plain text) on the board. */
function dropFiles(page, files, point = { x: 700, y: 400 }) {
  return page.evaluate(
    async ({ files, point }) => {
      const transfer = new DataTransfer();
      for (const f of files) {
        if (f.kind === "png") {
          const canvas = document.createElement("canvas");
          canvas.width = f.width;
          canvas.height = f.height;
          const ctx = canvas.getContext("2d");
          ctx.fillStyle = f.color;
          ctx.fillRect(0, 0, f.width, f.height);
          const blob = await new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
          transfer.items.add(new File([blob], f.name, { type: "image/png" }));
        } else {
          transfer.items.add(new File([f.text], f.name, { type: "text/plain" }));
        }
      }
      const target = document.querySelector('[data-testid="canvas-slot"]');
      const init = { bubbles: true, cancelable: true, dataTransfer: transfer, clientX: point.x, clientY: point.y };
      target.dispatchEvent(new DragEvent("dragover", init));
      target.dispatchEvent(new DragEvent("drop", init));
    },
    { files, point },
  );
}

test("pictures dropped on an empty board are stored, placed, summarised and saved", { skip: app.skip }, async () => {
  const { page, errors, boardId } = await openBoard("Drops");
  await page.getByText("Nothing on this board yet").waitFor();
  await dropFiles(page, [
    { kind: "png", name: "red.png", width: 120, height: 80, color: "#d00" },
    { kind: "png", name: "blue.png", width: 60, height: 60, color: "#00d" },
  ]);
  await page.getByText("2 images imported successfully.").waitFor();
  await page.getByText("Nothing on this board yet").waitFor({ state: "detached" });

  // The autosave writes the board half a second after the last change.
  const images = await waitForSavedElements(page, boardId, (elements) => elements.length === 2);
  assert.equal(images.length, 2);
  assert.deepEqual(images.map((e) => [e.type, e.originalWidth, e.originalHeight, e.width, e.height]), [
    ["image", 120, 80, 120, 80],
    ["image", 60, 60, 60, 60],
  ]);
  assert.deepEqual(images.map((e) => e.zIndex), [1, 2]);
  // Each picture is centred on the drop point, the second 30 board units further on both axes.
  assert.deepEqual([images[1].x - images[0].x, images[1].y - images[0].y], [60 - 30 + 30, 40 - 30 + 30]);
  for (const image of images) {
    assert.match(image.src, /^[0-9a-f-]{36}\.png$/);
    await access(join(app.core.dataRoot, "local", "images", image.src));
    if (image.thumbnailSrc) await access(join(app.core.dataRoot, "local", "images", image.thumbnailSrc));
  }
  assert.deepEqual(errors, []);
  await page.context().close();
});

test("a large picture dropped at the centre of an empty board lands centred there at its placed size", { skip: app.skip }, async () => {
  const { page, errors, boardId } = await openBoard("Large drop");
  await page.getByText("Nothing on this board yet").waitFor();
  await dropFiles(page, [{ kind: "png", name: "large.png", width: 4000, height: 3000, color: "#3a6" }], await worldToScreen(page, 0, 0));
  const [image] = await waitForSavedElements(page, boardId, (elements) => elements.length === 1);
  // Stored fitted to 2048×1536 and placed smaller, within the view, its centre on the drop point.
  assert.deepEqual([image.originalWidth, image.originalHeight], [2048, 1536]);
  assert.ok(image.width < 1000 && image.height < 750, `${image.width}x${image.height}`);
  assert.deepEqual([image.x + image.width / 2, image.y + image.height / 2], [0, 0]);
  assert.deepEqual(errors, []);
  await page.context().close();
});

test("pictures of one drop get one size and land 30 board units apart", { skip: app.skip }, async () => {
  const { page, errors, boardId } = await openBoard("Same size drop");
  await page.getByText("Nothing on this board yet").waitFor();
  const count = 6;
  const pictures = Array.from({ length: count }, (_, i) => ({ kind: "png", name: `same-${i}.png`, width: 1200, height: 900, color: "#a63" }));
  // The view changes while the batch runs: the second picture is stored only after a zoom step.
  let stored = 0;
  await page.route("**/ipc/save_image", async (route) => {
    stored += 1;
    if (stored === 2) {
      const zoom = () => page.evaluate(() => window.__plixtaCanvas.document.getState().viewport.zoom);
      const before = await zoom();
      const centre = await worldToScreen(page, 0, 0);
      await page.mouse.move(centre.x, centre.y);
      await page.keyboard.down("Control");
      await page.mouse.wheel(0, -100);
      await page.keyboard.up("Control");
      await page.waitForFunction((z) => window.__plixtaCanvas.document.getState().viewport.zoom !== z, before);
    }
    await route.continue();
  });
  await dropFiles(page, pictures, await worldToScreen(page, 0, 0));
  const images = await waitForSavedElements(page, boardId, (elements) => elements.length === count, 20_000);
  const sizes = new Set(images.map((e) => `${e.width}x${e.height}`));
  assert.equal(sizes.size, 1, [...sizes].join(", "));
  images.sort((a, b) => a.zIndex - b.zIndex);
  const centres = images.map((e) => [e.x + e.width / 2, e.y + e.height / 2]);
  assert.deepEqual(centres, images.map((_, i) => [30 * i, 30 * i]));
  assert.deepEqual(errors, []);
  await page.context().close();
});

test("a dropped text file is refused with the supported types, and nothing is stored", { skip: app.skip }, async () => {
  const { page, errors, boardId } = await openBoard("Text drop");
  await dropFiles(page, [{ kind: "text", name: "notes.txt", text: "hello" }]);
  await page.getByText("Only image files are supported (.jpg, .jpeg, .png, .gif, .bmp, .webp, .svg). Dropped: .txt").waitFor();
  await page.waitForTimeout(700);
  assert.equal((await savedElements(page, boardId)).length, 0);
  assert.deepEqual(errors, []);
  await page.context().close();
});

test("a drop reported by the window's drag-and-drop event imports the dropped files at the drop point", { skip: app.skip }, async () => {
  const { page, errors, boardId } = await openBoard("Window drop");
  // A picture on disk inside the readable scope, as the window admits dropped files.
  const base64 = await page.evaluate(async () => {
    const canvas = document.createElement("canvas");
    canvas.width = 100;
    canvas.height = 50;
    canvas.getContext("2d").fillRect(0, 0, 100, 50);
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
    const bytes = new Uint8Array(await blob.arrayBuffer());
    return btoa(String.fromCharCode(...bytes));
  });
  const path = join(app.core.dataRoot, "dropped picture.png");
  await writeFile(path, Buffer.from(base64, "base64"));

  for (const payload of [{ type: "enter", paths: [path], position: { x: 640, y: 400 } }, { type: "over", position: { x: 640, y: 400 } }]) {
    assert.equal((await invokeInPage(page, "plugin:event|emit", { event: "drag-drop", payload })).status, 200);
  }
  await page.getByTestId("drop-overlay").waitFor();
  await page.getByText("Drop images here", { exact: true }).waitFor();
  const dropped = await invokeInPage(page, "plugin:event|emit", {
    event: "drag-drop",
    payload: { type: "drop", paths: [path, "https://example.com/x.png"], position: { x: 640, y: 400 } },
  });
  assert.equal(dropped.status, 200, dropped.text);
  await page.getByTestId("drop-overlay").waitFor({ state: "detached" });
  await page.getByText("1 image imported successfully. 1 skipped (dragged from a browser).").waitFor();

  const saved = await waitForSavedElements(page, boardId, (elements) => elements.length === 1);
  assert.equal(saved.length, 1);
  const [image] = saved;
  assert.deepEqual([image.originalWidth, image.originalHeight], [100, 50]);
  // Centred on the drop point: the window's centre (640, 400) is the view centre (pan 0, 0 at zoom 1).
  assert.deepEqual([image.x, image.y], [-50, -25]);
  assert.deepEqual(errors, []);
  await page.context().close();
});
