// End-to-end test of the first run in Chromium against the real core: on an
// empty data folder the welcome covers the window and cannot be dismissed;
// each of its two choices opens a board and the welcome never comes back.
// Run: node --test e2e/welcome.e2e.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { invokeInPage, openApp, startCore } from "./harness.mjs";
import { watchPageErrors, withCoreAndBrowser } from "./boardPage.mjs";

const app = withCoreAndBrowser();

async function firstRun(core) {
  const page = await openApp(app.browser, core, { onboarding: null, context: { viewport: { width: 1280, height: 800 } } });
  const errors = watchPageErrors(page);
  const welcome = page.getByRole("dialog", { name: "Welcome to Plixta" });
  await welcome.waitFor();
  return { page, errors, welcome };
}

const openBoardId = (page) =>
  page.locator('[data-testid="canvas-slot"][data-board-id]:not([data-board-id=""])').getAttribute("data-board-id");

const storedOnboarding = (page) => page.evaluate(() => JSON.parse(localStorage.getItem("plixta-onboarding-state") ?? "null"));

test("the empty-board choice opens \"My first board\" and the welcome stays away after a reload", { skip: app.skip }, async () => {
  const { page, errors, welcome } = await firstRun(app.core);
  await page.getByText("Free on this computer. No account needed.").waitFor();
  // Focus starts on the sample choice, Tab cycles inside, Escape does nothing.
  assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Open the sample board");
  await page.keyboard.press("Tab");
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Open the sample board");
  await page.keyboard.press("Escape");
  assert.ok(await welcome.isVisible());
  assert.equal(await page.locator("#root").getAttribute("inert"), "");

  await page.getByRole("button", { name: "Start with an empty board" }).click();
  await welcome.waitFor({ state: "detached" });
  const boardId = await openBoardId(page);
  const boards = JSON.parse((await invokeInPage(page, "list_boards")).text);
  assert.deepEqual(boards.map((b) => [b.id, b.name]), [[boardId, "My first board"]]);
  assert.equal(await page.locator("#root").getAttribute("inert"), null);
  const stored = await storedOnboarding(page);
  assert.equal(stored.welcomeCompleted, true);
  assert.equal(stored.checklist["create-board"].done, true);

  await page.reload();
  await page.getByTestId("sidebar").waitFor();
  await page.waitForTimeout(300);
  assert.equal(await welcome.count(), 0);
  assert.deepEqual(errors, []);
  await page.context().close();
});

test("the sample choice opens the sample board with its pictures", { skip: app.skip }, async () => {
  const core = await startCore();
  try {
    const { page, errors, welcome } = await firstRun(core);
    await page.getByRole("button", { name: "Open the sample board" }).click();
    await welcome.waitFor({ state: "detached", timeout: 20_000 });
    const boardId = await openBoardId(page);
    const data = JSON.parse((await invokeInPage(page, "get_board", { boardId })).text);
    assert.equal(data.board.name, "Sample board");
    assert.ok(data.elements.length > 0);
    const stored = await storedOnboarding(page);
    assert.equal(stored.sampleBoardId, boardId);
    // The sample board is not a board of the user's own.
    assert.equal(stored.checklist["create-board"].done, false);
    assert.deepEqual(errors, []);
    await page.context().close();
  } finally {
    await core.stop();
  }
});

test("a data folder that already holds boards skips the welcome", { skip: app.skip }, async () => {
  const core = await startCore();
  try {
    const seed = await openApp(app.browser, core);
    assert.equal((await invokeInPage(seed, "create_board", { name: "Existing" })).status, 200);
    await seed.context().close();
    const page = await openApp(app.browser, core, { onboarding: null });
    await page.getByTestId("sidebar").waitFor();
    await page.waitForFunction(() => JSON.parse(localStorage.getItem("plixta-onboarding-state") ?? "{}").welcomeCompleted === true);
    assert.equal(await page.getByRole("dialog", { name: "Welcome to Plixta" }).count(), 0);
    const stored = await storedOnboarding(page);
    assert.equal(stored.checklistDismissed, true);
    assert.equal(stored.checklist["create-board"].done, true);
    await page.context().close();
  } finally {
    await core.stop();
  }
});
