// End-to-end test of hostile SVG pictures in Chromium against the real core:
// an SVG with an onload handler and outside references (a protocol-relative
// fill, a style sheet @import, image-set() and an <image>) is dropped on a
// board, pasted onto it, shown on the canvas (thumbnail and full picture)
// and exported. No path may put it into a live document: the security policy
// reports no inline handler, and the loopback server its references point at
// sees no request.
// Run: node --test e2e/images-svg.e2e.mjs
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { mkdtemp, rm, stat } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { findBinary, launchBrowser, startCore } from "./harness.mjs";
import { boardCanvas, clickWorld, createBoardInSidebar, openPage, pollUntil, waitForSavedElements, worldToScreen } from "./boardPage.mjs";

const binary = findBinary();
const app = { core: undefined, browser: undefined, skip: !binary && "no plixta executable built" };
let exportDir;
let server;
const requests = [];

before(async () => {
  if (!binary) return;
  server = createServer((req, res) => {
    requests.push(req.url);
    res.writeHead(204).end();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  exportDir = await mkdtemp(join(tmpdir(), "plixta-svg-export-"));
  app.core = await startCore({ args: ["--save-dialog-folder", exportDir] });
  app.browser = await launchBrowser();
});

after(async () => {
  await app.browser?.close();
  await app.core?.stop();
  await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
  if (exportDir) await rm(exportDir, { recursive: true, force: true });
});

function hostileSvg(port) {
  const at = `//127.0.0.1:${port}`;
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="120" height="80" onload="window.__svgRan = true">` +
    `<style>@import url(${at}/import.css); rect.b { fill: image-set(url(${at}/set.png) 1x); }</style>` +
    `<rect width="120" height="80" fill="url(${at}/fill#g)"/>` +
    `<rect class="b" x="10" y="10" width="20" height="20" fill="#c33"/>` +
    `<image href="${at}/image.png" x="40" y="10" width="20" height="20"/>` +
    `</svg>`
  );
}

/** Puts an SVG file into the page's clipboard and drops or pastes it on the board. */
function deliverSvg(page, how, svg, point) {
  return page.evaluate(
    ({ how, svg, point }) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([svg], "hostile.svg", { type: "image/svg+xml" }));
      if (how === "paste") {
        document.dispatchEvent(new ClipboardEvent("paste", { bubbles: true, cancelable: true, clipboardData: transfer }));
        return;
      }
      const target = document.querySelector('[data-testid="canvas-slot"]');
      const init = { bubbles: true, cancelable: true, dataTransfer: transfer, clientX: point.x, clientY: point.y };
      target.dispatchEvent(new DragEvent("dragover", init));
      target.dispatchEvent(new DragEvent("drop", init));
    },
    { how, svg, point },
  );
}

test("a hostile SVG dropped, pasted, shown and exported never runs or fetches anything", { skip: app.skip }, async () => {
  const { page, errors } = await openPage(app, { viewport: { width: 1280, height: 800 } });
  const reports = [];
  page.on("console", (message) => {
    if (/Content Security Policy|inline event handler/i.test(message.text())) reports.push(message.text());
  });
  const boardId = await createBoardInSidebar(page, "Hostile SVG");
  const svg = hostileSvg(server.address().port);

  await deliverSvg(page, "drop", svg, await worldToScreen(page, -200, 0));
  await waitForSavedElements(page, boardId, (els) => els.filter((e) => e.type === "image").length === 1);
  await deliverSvg(page, "paste", svg);
  const images = await waitForSavedElements(page, boardId, (els) => els.filter((e) => e.type === "image").length === 2);

  // Each picture selected on its own loads its full picture as well as its thumbnail.
  for (const image of images) {
    await clickWorld(page, image.x + image.width / 2, image.y + image.height / 2);
    await page.waitForTimeout(300);
  }
  await page.keyboard.press("Escape");

  await page.getByRole("button", { name: "Export board" }).click();
  const dialog = page.getByRole("dialog", { name: "Export Board" });
  await dialog.getByRole("button", { name: "Export", exact: true }).click();
  await dialog.waitFor({ state: "detached" });
  const written = await pollUntil(() => stat(join(exportDir, "Hostile SVG.png")).then((s) => s.size > 0, () => false), { timeoutMs: 15_000 });
  assert.ok(written, "the export was written");
  await boardCanvas(page).screenshot(); // one more drawn frame with both pictures

  assert.equal(await page.evaluate(() => window.__svgRan ?? false), false);
  assert.deepEqual(reports, []);
  assert.deepEqual(requests, []);
  assert.deepEqual(errors, []);
  await page.context().close();
});
