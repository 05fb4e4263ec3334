// End-to-end tests of the chrome around the board in Chromium against the
// real core: the footer's zoom, grid and pin controls, and the header's help
// menu. Run: node --test e2e/chrome.e2e.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { createBoardInSidebar, openPage, withCoreAndBrowser } from "./boardPage.mjs";

const app = withCoreAndBrowser();
const open = () => openPage(app, { viewport: { width: 1280, height: 800 } });

const percent = (page) => page.getByTestId("zoom-percent").innerText();
const disabled = async (locator) => (await locator.getAttribute("aria-disabled")) === "true";

test("the footer's zoom and grid controls drive the open board's view", { skip: app.skip }, async () => {
  const { page, errors } = await open();
  await createBoardInSidebar(page, "Footer");
  const footer = page.getByTestId("app-footer");
  await footer.waitFor();
  assert.equal(await page.getByTestId("item-count").innerText(), "0 items");
  const fit = page.getByTestId("zoom-fit");
  const reset = page.getByTestId("zoom-reset");
  assert.equal(await percent(page), "100%");
  assert.ok(await disabled(fit), "an empty board at the origin is fitted");
  assert.ok(await disabled(reset));

  await page.getByTestId("zoom-in").click();
  await page.getByTestId("zoom-in").click();
  assert.equal(await percent(page), "144%");
  assert.equal(await page.getByTestId("zoom-in").getAttribute("aria-label"), "Zoom in (current: 144%)");
  assert.ok(!(await disabled(reset)));
  await page.getByTestId("zoom-out").click();
  assert.equal(await percent(page), "120%");
  await reset.click();
  assert.equal(await percent(page), "100%");
  assert.ok(await disabled(reset));
  // A disabled button ignores presses.
  await page.getByTestId("zoom-in").click();
  await fit.click();
  assert.equal(await percent(page), "100%");

  const grid = page.getByRole("button", { name: "Toggle grid visibility" });
  const before = await grid.getAttribute("aria-pressed");
  await grid.click();
  const after = await grid.getAttribute("aria-pressed");
  assert.notEqual(after, before);
  assert.equal(await grid.innerText(), after === "true" ? "Grid: 20px" : "Grid: off");
  await grid.click();
  assert.equal(await grid.getAttribute("aria-pressed"), before);
  assert.deepEqual(errors, []);
  await page.context().close();
});

test("the window pin is kept across a reload", { skip: app.skip }, async () => {
  const { page } = await open();
  await createBoardInSidebar(page, "Pinned");
  const pin = page.getByRole("button", { name: "Keep window on top" });
  await pin.waitFor();
  await page.waitForFunction(() => document.querySelector('[data-testid="window-pin"]')?.getAttribute("aria-disabled") !== "true");
  assert.equal(await pin.getAttribute("aria-pressed"), "false");
  await pin.click();
  await page.waitForFunction(() => document.querySelector('[data-testid="window-pin"]')?.getAttribute("aria-pressed") === "true");
  assert.equal(await page.evaluate(() => localStorage.getItem("plixta-window-pin")), "true");

  await page.reload();
  await page.getByTestId("app-footer").waitFor();
  await page.waitForFunction(() => document.querySelector('[data-testid="window-pin"]')?.getAttribute("aria-pressed") === "true");
  // Ctrl+Shift+P unpins, also from inside a text field.
  await page.keyboard.press("Control+Shift+P");
  await page.waitForFunction(() => document.querySelector('[data-testid="window-pin"]')?.getAttribute("aria-pressed") === "false");
  assert.equal(await page.evaluate(() => localStorage.getItem("plixta-window-pin")), "false");

  // Anything but "true" is not pinned at start.
  await page.evaluate(() => localStorage.setItem("plixta-window-pin", "TRUE"));
  await page.reload();
  await page.getByTestId("app-footer").waitFor();
  await page.waitForFunction(() => document.querySelector('[data-testid="window-pin"]')?.getAttribute("aria-disabled") !== "true");
  assert.equal(await pin.getAttribute("aria-pressed"), "false");
  await page.context().close();
});

test("the help menu replays the tips and opens the keyboard shortcuts", { skip: app.skip }, async () => {
  const { page, errors } = await open();
  const help = page.getByRole("button", { name: "Help" });
  await help.click();
  await page.getByRole("menuitem", { name: "Replay tips" }).click();
  await page.getByText("Tips will show again as you work.").waitFor();
  const hints = await page.evaluate(() => JSON.parse(localStorage.getItem("plixta-onboarding-state")).hintsSeen);
  assert.deepEqual(hints, { arrange: false, tidy: false, navigate: false, "add-search": false });

  await help.click();
  await page.getByRole("menuitem", { name: "Keyboard shortcuts" }).click();
  const dialog = page.getByRole("dialog", { name: "Keyboard Shortcuts" });
  await dialog.waitFor();
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "detached" });
  await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Help");

  await help.click();
  await page.getByRole("menuitem", { name: "Getting started" }).waitFor();
  await page.keyboard.press("Escape");
  assert.deepEqual(errors, []);
  await page.context().close();
});
