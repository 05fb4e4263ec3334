// End-to-end test of the element editors and links against the real core:
// notes typed after N, to-do items after T, a column renamed after C, a link
// made with K to another board and followed by a double-click, a title added
// through the element menu, and a "<" in a note refused while nothing reaches
// the board file and the typed text survives a click away and a reload.
// Run: node --test e2e/features-editors.e2e.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { createAt, createBoardInSidebar, openPage, waitForBoardFile, waitForOpenBoard, withCoreAndBrowser, worldToScreen } from "./boardPage.mjs";

const app = withCoreAndBrowser();

test("editors and links on a board", { skip: app.skip }, async () => {
  const { page, errors } = await openPage(app, { viewport: { width: 1400, height: 900 } });
  const targetId = await createBoardInSidebar(page, "Target");
  const boardId = await createBoardInSidebar(page, "Editing");
  const byType = (type) => (data) => data.elements.find((e) => e.type === type);

  // A note made with N, typed into after a double-click.
  await createAt(page, "n", -400, -300);
  const created = await waitForBoardFile(app.core, boardId, byType("note"));
  const noteAt = await worldToScreen(page, created.x + 40, created.y + 20);
  await page.mouse.dblclick(noteAt.x, noteAt.y);
  const noteEditor = page.getByTestId("note-editor");
  await noteEditor.waitFor();
  await page.getByRole("toolbar", { name: "Note formatting" }).waitFor();
  await page.keyboard.type("# Plan");
  await page.keyboard.press("Enter");
  await page.keyboard.type("some ");
  await page.keyboard.press("Control+b");
  await page.keyboard.type("bold");
  // A toolbar button formats the caret's line and leaves the focus in the text.
  await page.getByRole("toolbar", { name: "Note formatting" }).getByRole("button", { name: "Bullet list" }).click();
  await page.waitForFunction(() => document.activeElement?.getAttribute("data-testid") === "note-editor");
  const empty = await worldToScreen(page, 500, 350);
  await page.mouse.click(empty.x, empty.y);
  await noteEditor.waitFor({ state: "detached" });
  await waitForBoardFile(app.core, boardId, (d) => byType("note")(d)?.content === "# Plan\n- some **bold**");

  // A "<" is refused at the editor with the core's message; the file keeps the old text.
  await page.mouse.dblclick(noteAt.x, noteAt.y);
  await noteEditor.waitFor();
  await page.keyboard.press("End");
  await page.keyboard.type(" <br>");
  const refusal = page.getByRole("alert").filter({ hasText: "cannot contain" });
  await refusal.waitFor();
  assert.equal(await refusal.textContent(), "A note cannot contain the less-than sign (<) or the greater-than sign (>)");
  await page.keyboard.press("Escape");
  assert.ok(await noteEditor.isVisible(), "the editor stays open with the refused text");
  const typed = await noteEditor.inputValue();
  assert.ok(typed.includes(" <br>"), typed);
  // A click away and a reload keep the typed text in the open editor.
  await page.mouse.click(empty.x, empty.y);
  await page.waitForTimeout(300);
  assert.equal(await noteEditor.inputValue(), typed);
  await page.reload();
  await waitForOpenBoard(page, boardId);
  await noteEditor.waitFor();
  assert.equal(await noteEditor.inputValue(), typed);
  const kept = await waitForBoardFile(app.core, boardId, byType("note"));
  assert.ok(!kept.content.includes("<"), `nothing refused was saved: ${kept.content}`);
  await noteEditor.focus();
  await page.keyboard.press("Control+End");
  await page.keyboard.press("ArrowUp");
  await page.keyboard.press("End");
  for (let i = 0; i < 5; i += 1) await page.keyboard.press("Backspace");
  await page.keyboard.press("Escape");
  await noteEditor.waitFor({ state: "detached" });

  // A to-do made with T opens its editor; Enter adds items, Escape saves.
  await createAt(page, "t", 0, -300);
  const firstItem = page.getByLabel("Todo item 1", { exact: true });
  await firstItem.waitFor();
  await page.keyboard.type("milk");
  await page.keyboard.press("Enter");
  await page.keyboard.type("eggs");
  await page.keyboard.press("Enter");
  await page.keyboard.press("Backspace");
  await page.keyboard.press("Enter");
  await page.keyboard.type("bread");
  await page.keyboard.press("Escape");
  const todo = await waitForBoardFile(app.core, boardId, (d) => {
    const t = byType("todo")(d);
    return t && t.items.map((i) => i.text).join(",") === "milk,eggs,bread" ? t : null;
  });

  // The to-do's title through its element menu.
  const todoAt = await worldToScreen(page, todo.x + todo.width - 40, todo.y + 20);
  await page.mouse.click(todoAt.x, todoAt.y, { button: "right" });
  await page.getByRole("menuitem", { name: "Add Title" }).click();
  await page.getByLabel("Title", { exact: true }).fill("Groceries");
  await page.getByRole("button", { name: "Save" }).click();
  await waitForBoardFile(app.core, boardId, (d) => byType("todo")(d)?.title === "Groceries" && byType("todo")(d).height === todo.height + 28);

  // A double-click on the second item edits that item.
  const secondItem = await worldToScreen(page, todo.x + 90, todo.y + 28 + 12 + 24 + 8 + 12);
  await page.mouse.dblclick(secondItem.x, secondItem.y);
  await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Todo item 2");
  await page.keyboard.press("End");
  await page.keyboard.type("!");
  await page.keyboard.press("Escape");
  await waitForBoardFile(app.core, boardId, (d) => byType("todo")(d)?.items[1]?.text === "eggs!");

  // The first item's drag handle moves it below the last one.
  await page.keyboard.press("Escape");
  const handle = await worldToScreen(page, todo.x + todo.width - 20, todo.y + 28 + 12 + 12);
  await page.mouse.move(handle.x, handle.y);
  await page.mouse.down();
  await page.mouse.move(handle.x, handle.y + 80, { steps: 8 });
  await page.mouse.up();
  await waitForBoardFile(app.core, boardId, (d) => byType("todo")(d)?.items.map((i) => i.text).join(",") === "eggs!,bread,milk");

  // A column made with C opens its title input; Enter renames it.
  await page.keyboard.press("Escape");
  await createAt(page, "c", -400, 0);
  const titleInput = page.getByLabel("Column title");
  await titleInput.waitFor();
  await page.keyboard.type("Moods");
  await page.keyboard.press("Enter");
  await waitForBoardFile(app.core, boardId, (d) => byType("column")(d)?.title === "Moods");

  // A link made with K to the other board, followed by a double-click.
  await createAt(page, "k", 200, 0);
  const dialog = page.getByTestId("link-editor");
  await dialog.waitFor();
  assert.equal(await page.getByLabel("Label").inputValue(), "New Link");
  await page.keyboard.type("To target");
  await page.getByTestId("link-board-select").click();
  await page.getByRole("option", { name: "Target" }).click();
  await dialog.getByRole("button", { name: "Save" }).click();
  await dialog.waitFor({ state: "detached" });
  const link = await waitForBoardFile(app.core, boardId, (d) => {
    const l = byType("link")(d);
    return l?.targetBoardId === targetId && l.label === "To target" ? l : null;
  });
  const linkAt = await worldToScreen(page, link.x + 150, link.y + 50);
  await page.mouse.dblclick(linkAt.x, linkAt.y);
  await waitForOpenBoard(page, targetId);

  assert.deepEqual(errors, []);
  await page.context().close();
});
