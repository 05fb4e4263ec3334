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
import { mkdtemp, readFile, rm, stat, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { findBinary, invokeInPage, launchBrowser, startCore } from "./harness.mjs";
import {
  boardCanvas,
  boardRow,
  clickWorld,
  createBoardInSidebar,
  dragWorld,
  findBoardFile,
  openPage,
  pollUntil,
  waitForBoardFile,
  waitForOpenBoard,
  waitForSavedElements,
  worldToScreen,
} from "./boardPage.mjs";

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

/** An SVG that would run a handler and a script and fetch from the counter, as a data URL. */
function hostileDataUrl(port) {
  const at = `http://127.0.0.1:${port}`;
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="200" height="120" onload="window.__svgRan = 'onload'">` +
    `<script>window.__svgRan = 'script'; fetch("${at}/script")</script>` +
    `<style>@import url(${at}/import.css);</style>` +
    `<rect width="200" height="120" fill="#3a6" style="fill: url(${at}/style#g)"/>` +
    `<image href="${at}/image.png" width="20" height="20"/>` +
    `<foreignObject width="50" height="50"><img xmlns="http://www.w3.org/1999/xhtml" src="${at}/fo.png" onerror="window.__svgRan = 'fo'"/></foreignObject>` +
    `</svg>`;
  return `data:image/svg+xml;base64,${Buffer.from(svg).toString("base64")}`;
}

test("a board file holding a hostile SVG data URL opens with the hostile parts gone and nothing run", { skip: app.skip }, async () => {
  const { page, errors } = await openPage(app, { viewport: { width: 1280, height: 800 } });
  const reports = [];
  page.on("console", (message) => {
    if (/Content Security Policy|inline event handler/i.test(message.text())) reports.push(message.text());
  });
  const boardId = await createBoardInSidebar(page, "Hostile board file");
  const file = await findBoardFile(app.core, boardId);
  const data = JSON.parse(await readFile(file, "utf8"));
  const port = server.address().port;
  data.elements = [
    { id: "5d0c3f52-8f0e-4c55-9a43-1c2f8e7a9b01", type: "image", x: -100, y: -60, width: 200, height: 120, rotation: 0, zIndex: 1, src: hostileDataUrl(port), thumbnailSrc: hostileDataUrl(port), originalWidth: 200, originalHeight: 120 },
  ];
  await writeFile(file, JSON.stringify(data));
  const before = requests.length;

  await page.reload();
  const answer = await invokeInPage(page, "get_board", { boardId });
  assert.equal(answer.status, 200, answer.text);
  await boardRow(page, "Hostile board file").click();
  await waitForOpenBoard(page, boardId);
  await boardCanvas(page).screenshot(); // a drawn frame with the picture
  // Moving the picture saves it as the page holds it.
  await dragWorld(page, [0, 0], [40, 30]);
  const saved = await waitForBoardFile(app.core, boardId, (d) => d.elements.find((e) => e.x !== -100));
  for (const field of ["src", "thumbnailSrc"]) {
    assert.match(saved[field], /^data:image\/svg\+xml;base64,/);
    const text = Buffer.from(saved[field].split(",")[1], "base64").toString("utf8");
    assert.match(text, /<rect/);
    // The fixed sanitizer configuration keeps <style> elements; a picture drawn as an image never loads what they name.
    assert.doesNotMatch(text, /<script|onload|onerror|style=|foreignObject|href=/i, field);
  }
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(() => window.__svgRan ?? false), false);
  assert.deepEqual(reports, []);
  assert.deepEqual(requests.slice(before), []);
  assert.deepEqual(errors, []);
  await page.context().close();
});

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
