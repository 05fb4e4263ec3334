// End-to-end tests of the settings dialog in Chromium against the real core:
// opened from the sidebar, a changed wheel mode and canvas background are
// followed by the open board at once and kept across a reload, the grid
// switch reaches the canvas, and "Reset to Defaults" brings the defaults back.
// Run: node --test e2e/settings.e2e.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { watchPageErrors, withCoreAndBrowser } from "./boardPage.mjs";
import { canvasState, createBoardWith, openAppPage, openBoard, pixelAtWorld } from "./canvas-boards.mjs";

const app = withCoreAndBrowser({ args: ["--force-device-scale-factor=1"] });
const skip = app.skip;

async function openSettings(page) {
  await page.getByTestId("sidebar-settings").click();
  const dialog = page.getByTestId("settings-dialog");
  await dialog.waitFor();
  return dialog;
}

const storedSettings = (page) => page.evaluate(() => JSON.parse(localStorage.getItem("plixta-global-settings") ?? "null"));

test("the canvas follows the wheel mode and the background at once, and keeps them after a reload", { skip }, async () => {
  const page = await openAppPage(app.browser, app.core);
  const errors = watchPageErrors(page);
  const board = await createBoardWith(page, "Settings board", []);
  await openBoard(page, board);
  const canvas = page.locator('[data-testid="canvas-slot"] canvas').first();
  const box = await canvas.boundingBox();
  const middle = { x: box.x + box.width / 2, y: box.y + box.height / 2 };

  // Pan is the default: scrolling moves the view and leaves the zoom.
  await page.mouse.move(middle.x, middle.y);
  await page.mouse.wheel(0, 120);
  await page.waitForFunction(() => window.__plixtaCanvas.document.getState().viewport.panY !== 0);
  assert.equal((await canvasState(page)).viewport.zoom, 1);

  const dialog = await openSettings(page);
  await dialog.getByRole("tab", { name: "Appearance" }).waitFor();
  await dialog.getByLabel("Zoom").check();
  await dialog.getByRole("radio", { name: "Select Midnight background" }).click();
  await dialog.getByRole("button", { name: "Done" }).click();
  await dialog.waitFor({ state: "detached" });

  const before = (await canvasState(page)).viewport;
  await page.mouse.move(middle.x, middle.y);
  await page.mouse.wheel(0, -120);
  await page.waitForFunction((zoom) => window.__plixtaCanvas.document.getState().viewport.zoom > zoom, before.zoom);
  // The app starts in the dark theme: the canvas takes the dark side at once; the light side keeps its default.
  assert.deepEqual((await storedSettings(page)).canvasBackground, { light: "#FAFAF9", dark: "#050714" });
  const midnight = [0x05, 0x07, 0x14];
  // A point in view halfway between grid lines.
  const pixel = async () => {
    const { panX, panY } = (await canvasState(page)).viewport;
    const between = (v) => Math.floor(v / 20) * 20 + 10;
    return (await pixelAtWorld(page, between(panX), between(panY))).slice(0, 3);
  };
  assert.deepEqual(await pixel(), midnight);

  await openBoard(page, board);
  const zoomBefore = (await canvasState(page)).viewport.zoom;
  await page.mouse.move(middle.x, middle.y);
  await page.mouse.wheel(0, -120);
  await page.waitForFunction((zoom) => window.__plixtaCanvas.document.getState().viewport.zoom > zoom, zoomBefore);
  assert.deepEqual(await pixel(), midnight);
  assert.deepEqual(errors, []);
  await page.context().close();
});

test("the grid switch and the size reach the canvas, and Reset to Defaults restores them", { skip }, async () => {
  const page = await openAppPage(app.browser, app.core);
  const board = await createBoardWith(page, "Grid board", []);
  await openBoard(page, board);
  // A point on a grid line of every size: drawn in the grid's colour while the grid shows, else the background.
  const onLine = async () => (await pixelAtWorld(page, 0, 7)).slice(0, 3).join(",");
  const offLine = async () => (await pixelAtWorld(page, 7, 7)).slice(0, 3).join(",");
  assert.notEqual(await onLine(), await offLine());

  const dialog = await openSettings(page);
  const slider = dialog.getByRole("slider", { name: "Grid Size" });
  await slider.fill("40");
  await dialog.getByText("40px").waitFor();
  await dialog.getByLabel("Show Grid").uncheck();
  assert.equal(await slider.isDisabled(), true);
  const stored = await storedSettings(page);
  assert.equal(stored.gridSize, 40);
  assert.equal(stored.showGrid, false);
  for (let i = 0; i < 50 && (await onLine()) !== (await offLine()); i++) await page.waitForTimeout(100);
  assert.equal(await onLine(), await offLine());

  await dialog.getByRole("tab", { name: "Images" }).click();
  await dialog.getByLabel("WebP").check();
  await dialog.getByRole("button", { name: "Reset to Defaults" }).click();
  assert.equal(await dialog.getByLabel("Original Format").isChecked(), true);
  await dialog.getByRole("tab", { name: "Appearance" }).click();
  assert.equal(await dialog.getByLabel("Show Grid").isChecked(), true);
  await dialog.getByText("20px").waitFor();
  const reset = await storedSettings(page);
  assert.equal(reset.imageFormat, "original");
  assert.equal(reset.gridSize, 20);
  await page.context().close();
});
