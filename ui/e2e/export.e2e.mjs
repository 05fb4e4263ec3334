// End-to-end test of the board export in Chromium against the real core: a
// small board exported through the dialog as PNG (signature and the pixel
// size the dialog announced, from the header) and as a one-page PDF. The test
// host has no save dialog; started with --save-dialog-folder it answers
// every save dialog with <that folder>/<suggested name>. A second board holds
// a stored picture, which the export loads in full and draws.
// Run: node --test e2e/export.e2e.mjs
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtemp, readFile, rm, stat } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { PDFDocument } from "pdf-lib";
import { findBinary, invokeInPage, launchBrowser, openApp, startCore } from "./harness.mjs";

const binary = findBinary();
let core;
let browser;
let exportDir;

before(async () => {
  if (!binary) return;
  exportDir = await mkdtemp(join(tmpdir(), "plixta-export-"));
  core = await startCore({ args: ["--save-dialog-folder", exportDir] });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await core?.stop();
  if (exportDir) await rm(exportDir, { recursive: true, force: true });
});

async function waitForFile(path, timeoutMs = 15000) {
  const start = Date.now();
  while (Date.now() - start < timeoutMs) {
    const info = await stat(path).catch(() => null);
    if (info && info.size > 0) return readFile(path);
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.fail(`no export was written to ${path}`);
}

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

test("a board exports through the dialog as PNG and as PDF", { skip: !binary && "no plixta executable built" }, async () => {
  const page = await openApp(browser, core, { context: { viewport: { width: 1280, height: 800 } } });
  const errors = [];
  page.on("pageerror", (error) => errors.push(error));

  await page.getByTestId("new-board").click();
  await page.getByLabel("New board name").fill("Trip: ideas");
  await page.getByLabel("New board name").press("Enter");
  await page.locator('[data-testid="canvas-slot"][data-board-id]:not([data-board-id=""])').waitFor();
  const exportButton = page.getByRole("button", { name: "Export" });
  await page.getByRole("toolbar", { name: "Element creation tools" }).waitFor();
  await page.getByRole("button", { name: "Add Note (N)" }).click();
  await page.getByRole("button", { name: "Add Swatch (S)" }).click();
  await page.waitForFunction(() => {
    const button = [...document.querySelectorAll("button[aria-label='Export board']")][0];
    return button && !button.disabled;
  });

  // PNG at scale 2: the file's header holds the size the dialog showed.
  await exportButton.click();
  const dialog = page.getByRole("dialog", { name: "Export Board" });
  await dialog.waitFor();
  await dialog.getByRole("button", { name: "2x" }).click();
  const shown = (await dialog.getByTestId("export-dimensions").textContent()).trim();
  const match = /^(\d+) x (\d+) px$/.exec(shown);
  assert.ok(match, `dimensions read ${shown}`);
  await dialog.getByRole("button", { name: "Export", exact: true }).click();
  await dialog.waitFor({ state: "detached" });
  const png = await waitForFile(join(exportDir, "Trip_ ideas.png"));
  assert.deepEqual(png.subarray(0, 8), PNG_SIGNATURE);
  assert.equal(png.subarray(12, 16).toString("latin1"), "IHDR");
  assert.equal(png.readUInt32BE(16), Number(match[1]));
  assert.equal(png.readUInt32BE(20), Number(match[2]));
  await page.getByText("Export Complete").first().waitFor();
  await page.getByText("Saved as Trip_ ideas.png").first().waitFor();

  // PDF: the dialog kept its scale; one page of the image's size at 72/96 point per pixel.
  await exportButton.click();
  await dialog.waitFor();
  assert.equal((await dialog.getByTestId("export-dimensions").textContent()).trim(), shown);
  await dialog.getByRole("radio", { name: "PDF" }).click();
  await dialog.getByRole("button", { name: "Export", exact: true }).click();
  await dialog.waitFor({ state: "detached" });
  const pdf = await waitForFile(join(exportDir, "Trip_ ideas.pdf"));
  assert.equal(pdf.subarray(0, 5).toString("latin1"), "%PDF-");
  const doc = await PDFDocument.load(pdf);
  assert.equal(doc.getPageCount(), 1);
  const size = doc.getPage(0).getSize();
  assert.ok(Math.abs(size.width - Number(match[1]) * 0.75) < 1e-6, `page width ${size.width}`);
  assert.ok(Math.abs(size.height - Number(match[2]) * 0.75) < 1e-6, `page height ${size.height}`);

  assert.deepEqual(errors, []);
});

async function newBoard(page, name) {
  await page.getByTestId("new-board").click();
  await page.getByLabel("New board name").fill(name);
  await page.getByLabel("New board name").press("Enter");
  await page.locator('[data-testid="canvas-slot"][data-board-id]:not([data-board-id=""])').waitFor();
  await page.getByRole("toolbar", { name: "Element creation tools" }).waitFor();
  return page.getByTestId("canvas-slot").getAttribute("data-board-id");
}

/** The colour of one pixel of a PNG file, decoded by the browser. */
function pixelOf(page, png, x, y) {
  return page.evaluate(
    async ([base64, x, y]) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const ctx = canvas.getContext("2d");
      ctx.drawImage(bitmap, 0, 0);
      return [...ctx.getImageData(x, y, 1, 1).data];
    },
    [png.toString("base64"), x, y],
  );
}

test("a stored picture is drawn in the export", { skip: !binary && "no plixta executable built" }, async () => {
  const page = await openApp(browser, core, { context: { viewport: { width: 1280, height: 800 } } });
  const boardId = await newBoard(page, "Pictures");

  // A 120×80 red picture through the toolbar's image input.
  const red = await page.evaluate(async () => {
    const canvas = Object.assign(document.createElement("canvas"), { width: 120, height: 80 });
    const ctx = canvas.getContext("2d");
    ctx.fillStyle = "#dd0000";
    ctx.fillRect(0, 0, 120, 80);
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let binary = "";
    for (const b of bytes) binary += String.fromCharCode(b);
    return btoa(binary);
  });
  await page.getByTestId("toolbar-image-input").setInputFiles({ name: "red.png", mimeType: "image/png", buffer: Buffer.from(red, "base64") });

  let picture;
  const start = Date.now();
  while (!picture && Date.now() - start < 15000) {
    const answer = await invokeInPage(page, "get_board", { boardId });
    picture = JSON.parse(answer.text).elements?.find((el) => el.type === "image" && !el.isPlaceholder && el.src);
    if (!picture) await new Promise((r) => setTimeout(r, 150));
  }
  assert.ok(picture, "the picture was never saved on the board");

  await page.getByRole("button", { name: "Export" }).click();
  const dialog = page.getByRole("dialog", { name: "Export Board" });
  await dialog.waitFor();
  await dialog.getByRole("button", { name: "1x" }).click();
  await dialog.getByRole("radio", { name: "PNG" }).click();
  // The picture is loaded before the export can start.
  const primary = dialog.getByRole("button", { name: "Export", exact: true });
  await primary.click();
  await dialog.waitFor({ state: "detached" });
  const png = await waitForFile(join(exportDir, "Pictures.png"));
  assert.equal(png.readUInt32BE(16), Math.ceil(picture.width + 40));
  assert.equal(png.readUInt32BE(20), Math.ceil(picture.height + 40));

  const [r, g, b, a] = await pixelOf(page, png, Math.round(20 + picture.width / 2), Math.round(20 + picture.height / 2));
  assert.ok(r > 200 && g < 40 && b < 40 && a === 255, `the picture's centre reads ${[r, g, b, a]}`);
  // The padding shows the light or dark canvas background, not the picture.
  const corner = await pixelOf(page, png, 2, 2);
  assert.ok(corner[0] < 200 || corner[1] > 200, `the corner reads ${corner}`);
});
