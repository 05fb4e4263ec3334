// "Load external images": the page policy lets https pictures load as images,
// so the setting (off by default) is the only gate; fetches to outside
// origins stay refused by the policy.
import { test } from "node:test";
import assert from "node:assert/strict";
import { withCoreAndBrowser } from "./boardPage.mjs";
import { createBoardWith, openAppPage, openBoard } from "./canvas-boards.mjs";

const app = withCoreAndBrowser();
const ORIGIN = "https://pictures.example.test";
// A 1 × 1 PNG.
const PNG = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==", "base64");

async function pageWithPictures(allowExternalImages) {
  const page = await openAppPage(app.browser, app.core);
  const requests = [];
  const console = [];
  page.on("console", (message) => console.push(message.text()));
  await page.context().route(`${ORIGIN}/**`, (route) => {
    requests.push({ url: route.request().url(), type: route.request().resourceType() });
    return route.fulfill({ status: 200, contentType: "image/png", body: PNG, headers: { "Access-Control-Allow-Origin": "*" } });
  });
  await page.evaluate((allow) => localStorage.setItem("plixta-global-settings", JSON.stringify({ allowExternalImages: allow })), allowExternalImages);
  const board = await createBoardWith(page, allowExternalImages ? "Outside on" : "Outside off", [
    { id: "ext-1", type: "image", x: -50, y: -50, width: 100, height: 100, rotation: 0, zIndex: 1, src: `${ORIGIN}/board.png`, originalWidth: 1, originalHeight: 1 },
  ]);
  await openBoard(page, board);
  return { page, requests, console };
}

test("with the setting on, an https picture is requested as an image; fetches stay refused", { skip: app.skip }, async () => {
  const { page, requests } = await pageWithPictures(true);
  const deadline = Date.now() + 10_000;
  while (!requests.some((r) => r.url === `${ORIGIN}/board.png`) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
  assert.deepEqual(requests.filter((r) => r.url === `${ORIGIN}/board.png`).map((r) => r.type).slice(0, 1), ["image"]);

  const fetched = await page.evaluate(async (url) => {
    const violations = [];
    document.addEventListener("securitypolicyviolation", (e) => violations.push(e.effectiveDirective));
    let failed = false;
    try {
      await fetch(url);
    } catch {
      failed = true;
    }
    await new Promise((r) => setTimeout(r, 100));
    return { failed, violations };
  }, `${ORIGIN}/fetched.png`);
  assert.deepEqual(fetched, { failed: true, violations: ["connect-src"] });
  assert.ok(!requests.some((r) => r.url.endsWith("/fetched.png")), "a refused fetch never leaves the page");
  await page.context().close();
});

test("with the setting off, no request reaches the outside origin", { skip: app.skip }, async () => {
  const { page, requests, console } = await pageWithPictures(false);
  const deadline = Date.now() + 10_000;
  while (!console.some((line) => line.includes("Blocked external image src")) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
  assert.ok(console.some((line) => line.includes("Blocked external image src")), "the loader's own gate refused it");
  assert.deepEqual(requests, []);
  await page.context().close();
});
