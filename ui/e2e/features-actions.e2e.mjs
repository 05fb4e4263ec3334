// End-to-end test of the board page's command surfaces in Chromium against
// the real core: a note created from the toolbar, locked through its context
// menu, spared and then removed by the Delete key, a swatch created at the
// point of an empty-canvas right click, and the "?" key's help dialog. Every
// change is checked in the board file the autosave writes.
// Run: node --test e2e/features-actions.e2e.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { createBoardInSidebar, openPage, waitForSavedElements, withCoreAndBrowser, worldToScreen } from "./boardPage.mjs";

const app = withCoreAndBrowser();

test("toolbar, context menus and shortcuts change the open board", { skip: app.skip }, async () => {
  const { page, errors } = await openPage(app, { viewport: { width: 1280, height: 800 } });
  const boardId = await createBoardInSidebar(page, "Actions");

  // The toolbar names its tools; Export is off on an empty board.
  const toolbar = page.getByRole("toolbar", { name: "Element creation tools" });
  await toolbar.waitFor();
  assert.equal(await page.getByRole("button", { name: "Export" }).isDisabled(), true);

  // A note from the toolbar lands at the view's creation point (the origin of a fresh board).
  await page.getByRole("button", { name: "Add Note (N)" }).click();
  let elements = await waitForSavedElements(page, boardId, (list) => list.length === 1);
  assert.equal(elements[0].type, "note");
  const note = elements[0];
  assert.equal(await page.getByRole("button", { name: "Export" }).isDisabled(), false);

  // A fresh board's view is centred on the origin at zoom 1.
  const onNote = await worldToScreen(page, note.x + note.width / 2, note.y + note.height / 2);

  // Its context menu locks it.
  await page.mouse.click(onNote.x, onNote.y, { button: "right" });
  const menu = page.getByTestId("context-menu");
  await menu.waitFor();
  await menu.getByRole("menuitem", { name: "Lock", exact: true }).click();
  await menu.waitFor({ state: "detached" });
  await waitForSavedElements(page, boardId, (list) => list[0]?.locked === true);

  // Delete spares the locked note; L unlocks it, and then Delete removes it.
  await page.keyboard.press("Delete");
  await page.keyboard.press("l");
  await waitForSavedElements(page, boardId, (list) => list.length === 1 && list[0].locked !== true);
  await page.keyboard.press("Delete");
  await waitForSavedElements(page, boardId, (list) => list.length === 0);

  // A right click on empty canvas creates a swatch exactly at the clicked point.
  const spot = await worldToScreen(page, -200, 150);
  await page.mouse.click(spot.x, spot.y, { button: "right" });
  await menu.waitFor();
  assert.equal(await menu.getByRole("menuitem", { name: "Export" }).count(), 0);
  await menu.getByRole("menuitem", { name: "Add Swatch" }).click();
  elements = await waitForSavedElements(page, boardId, (list) => list.length === 1);
  assert.equal(elements[0].type, "swatch");
  assert.ok(Math.abs(elements[0].x + 200) < 1 && Math.abs(elements[0].y - 150) < 1, JSON.stringify(elements[0]));

  // "?" opens the help dialog.
  const blank = await worldToScreen(page, 300, 300);
  await page.mouse.click(blank.x, blank.y);
  await page.keyboard.press("?");
  const help = page.getByRole("dialog", { name: "Keyboard Shortcuts" });
  await help.waitFor();
  assert.ok((await help.textContent()).includes("Bring to front"));
  await page.keyboard.press("Escape");
  await help.waitFor({ state: "detached" });

  assert.deepEqual(errors, []);
});
