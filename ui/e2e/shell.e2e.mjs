// End-to-end tests of the application shell in Chromium against the real
// core's test host: the shell in both themes and both layout modes, a command
// error reaching a toast, and a core event reaching a listener. Screenshots of
// the shell land in e2e-output/ (not committed).
// Run: node --test e2e/shell.e2e.mjs   (or node e2e/run.mjs for every end-to-end test)
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdir, rm, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { findBinary, launchBrowser, newAppContext, openApp, startCore } from "./harness.mjs";

const outputDir = fileURLToPath(new URL("../e2e-output/", import.meta.url));
const binary = findBinary();
let core;
let browser;

before(async () => {
  if (!binary) return;
  await mkdir(outputDir, { recursive: true });
  core = await startCore();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await core?.stop();
});

async function openShell({ width = 1280, height = 800, theme } = {}) {
  const page = await openApp(browser, core, { context: { viewport: { width, height }, deviceScaleFactor: 1 } });
  const context = page.context();
  const pageErrors = [];
  page.on("pageerror", (error) => pageErrors.push(error));
  if (theme) {
    await page.evaluate((t) => localStorage.setItem("plixta-theme", t), theme);
    await page.reload();
  }
  await page.getByTestId("app-shell").waitFor();
  return { page, context, pageErrors };
}

const cssToken = (page, name) => page.evaluate((n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim(), name);

test("the shell renders in the dark and the light theme", { skip: !binary && "no plixta executable built" }, async () => {
  for (const [theme, canvas] of [["dark", "#13150f"], ["light", "#f4f4f5"]]) {
    const { page, context, pageErrors } = await openShell({ theme });
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), theme);
    assert.equal(await cssToken(page, "--canvas"), canvas);
    const background = await page.getByTestId("app-shell").evaluate((el) => getComputedStyle(el).backgroundColor);
    const expected = theme === "dark" ? "rgb(19, 21, 15)" : "rgb(244, 244, 245)";
    assert.equal(background, expected);
    await page.getByTestId("header").waitFor();
    await page.getByTestId("sidebar").waitFor();
    await page.screenshot({ path: join(outputDir, `shell-${theme}.png`) });
    assert.deepEqual(pageErrors, []);
    await context.close();
  }
});

test("the theme toggle switches the document and persists", { skip: !binary && "no plixta executable built" }, async () => {
  const { page, context } = await openShell({ theme: "dark" });
  await page.getByTestId("theme-toggle").click();
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), "light");
  assert.equal(await page.evaluate(() => localStorage.getItem("plixta-theme")), "light");
  await context.close();
});

test("the shell's normal and compact layouts", { skip: !binary && "no plixta executable built" }, async () => {
  const wide = await openShell({ width: 1280 });
  const area = wide.page.getByTestId("app-shell-area");
  await area.getByTestId("sidebar").waitFor();
  await wide.page.getByTestId("compact-mode-toggle").click();
  await wide.page.getByTestId("compact-bar").waitFor();
  assert.equal(await wide.page.getByTestId("header").isVisible(), false);
  assert.equal(await wide.page.locator('[data-compact-hidden="true"][inert]').count(), 2);
  // The compact bar keeps the window pin (this host has no window to pin, so it says so).
  await wide.page.getByTestId("compact-bar").getByTestId("window-pin").waitFor();
  assert.equal(await wide.page.getByTestId("compact-bar").getByTestId("window-pin").getAttribute("aria-disabled"), "true");
  await wide.page.screenshot({ path: join(outputDir, "shell-compact-mode.png") });
  await wide.page.getByTestId("exit-compact-mode").click();
  await wide.page.getByTestId("header").waitFor({ state: "visible" });
  await wide.context.close();

  const narrow = await openShell({ width: 600, height: 800 });
  assert.equal(await narrow.page.getByTestId("sidebar").count(), 0);
  await narrow.page.getByTestId("mobile-sidebar-toggle").click();
  const drawer = narrow.page.getByTestId("sidebar");
  await drawer.waitFor();
  assert.equal(await drawer.getAttribute("data-variant"), "drawer");
  assert.equal((await drawer.boundingBox()).width, 288);
  assert.equal(await narrow.page.getByTestId("app-shell-area").getByTestId("sidebar").count(), 0);
  await narrow.page.screenshot({ path: join(outputDir, "shell-compact-layout.png") });
  await narrow.context.close();
});

test("a command error reaches a toast with the core's text", { skip: !binary && "no plixta executable built" }, async () => {
  const dataFolder = join(core.dataRoot, "local");
  await mkdir(dataFolder, { recursive: true });
  const index = join(dataFolder, "boards.json");
  await writeFile(index, "{ this is not json");
  try {
    const { page, context } = await openShell();
    const toast = page.locator("[data-sonner-toast][data-type=error]");
    await toast.waitFor();
    assert.match(await toast.innerText(), /boards\.json/);
    await context.close();
  } finally {
    await rm(index, { force: true });
  }
});

test("a core event reaches the page's listener", { skip: !binary && "no plixta executable built" }, async () => {
  const { page, context } = await openShell();
  // The page's own listener for this event shows an information toast.
  const status = await page.evaluate(async () => {
    const response = await fetch("/ipc/" + encodeURIComponent("plugin:event|emit"), {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ event: "team-boards-purged", payload: { count: 2, boardNames: ["Alpha", "Beta"] } }),
    });
    return { ok: response.ok, text: await response.text() };
  });
  assert.ok(status.ok, status.text);
  const toast = page.locator("[data-sonner-toast][data-type=info]");
  await toast.waitFor();
  assert.match(await toast.innerText(), /2 shared boards were removed[\s\S]*Alpha, Beta/);
  await context.close();
});

test("a signed-out start makes no call that fails and breaks no security-policy rule", { skip: !binary && "no plixta executable built" }, async () => {
  const context = await newAppContext(browser, { context: { viewport: { width: 1280, height: 800 } } });
  const page = await context.newPage();
  const failedCalls = [];
  const reports = [];
  page.on("response", (response) => {
    if (new URL(response.url()).pathname.startsWith("/ipc/") && response.status() >= 400) failedCalls.push(new URL(response.url()).pathname);
  });
  page.on("console", (message) => {
    if (/Content Security Policy/i.test(message.text())) reports.push(message.text());
  });
  await page.goto(core.url);
  await page.getByTestId("app-shell").waitFor();
  // A board opened and drawn, so that the lazily loaded features and their schemas have run too.
  await page.getByTestId("new-board").click();
  await page.getByLabel("New board name").fill("Start");
  await page.getByLabel("New board name").press("Enter");
  await page.locator('[data-testid="canvas-slot"][data-board-id]:not([data-board-id=""])').waitFor();
  await page.getByRole("toolbar", { name: "Element creation tools" }).waitFor();
  await page.reload();
  await page.locator('[data-testid="canvas-slot"][data-board-id]:not([data-board-id=""])').waitFor();
  await page.getByRole("toolbar", { name: "Element creation tools" }).waitFor();
  await page.waitForTimeout(500);
  assert.deepEqual(failedCalls, []);
  assert.deepEqual(reports, []);
  await context.close();
});
