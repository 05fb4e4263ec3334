// End-to-end test of what happens to an open note editor when its board is
// left, against the real core: typed text reaches the board file when
// another board is opened at once and when the window closes; a note holding
// text the core refuses keeps the user on its board with the editor open,
// says why the other board did not open, and lets the switch happen once the
// text can be saved.
// Run: node --test e2e/editors-leaving.e2e.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { boardRow, createBoardInSidebar, findBoardFile, hoverWorld, openPage, waitForBoardFile, waitForOpenBoard, withCoreAndBrowser, worldToScreen } from "./boardPage.mjs";

const app = withCoreAndBrowser();

const REFUSAL = "A note cannot contain the less-than sign (<) or the greater-than sign (>)";

/** Two boards, "Other" and "Notes" (open), with one note on "Notes" whose editor is open; answers the ids. */
async function noteInEditor(page, suffix) {
  const otherId = await createBoardInSidebar(page, `Other ${suffix}`);
  const notesId = await createBoardInSidebar(page, `Notes ${suffix}`);
  await hoverWorld(page, -100, -100);
  await page.keyboard.press("n");
  const note = await waitForBoardFile(app.core, notesId, (d) => d.elements.find((e) => e.type === "note"));
  const at = await worldToScreen(page, note.x + 40, note.y + 20);
  await page.mouse.dblclick(at.x, at.y);
  await page.getByTestId("note-editor").waitFor();
  return { otherId, notesId, noteId: note.id, at };
}

const noteContent = (noteId) => (data) => {
  const note = data.elements.find((e) => e.id === noteId);
  return note ? { content: note.content } : null;
};

test("text typed into a note is saved when another board is opened at once", { skip: app.skip }, async () => {
  const { page, errors } = await openPage(app, { viewport: { width: 1280, height: 800 } });
  const { otherId, notesId, noteId, at } = await noteInEditor(page, "quick");
  await page.keyboard.type("typed just before leaving");
  await boardRow(page, "Other quick").click();
  await waitForOpenBoard(page, otherId);
  await waitForBoardFile(app.core, notesId, (d) => noteContent(noteId)(d)?.content === "typed just before leaving");

  // Back on the board, the note shows what was typed.
  await boardRow(page, "Notes quick").click();
  await waitForOpenBoard(page, notesId);
  await page.mouse.dblclick(at.x, at.y);
  assert.equal(await page.getByTestId("note-editor").inputValue(), "typed just before leaving");
  assert.deepEqual(errors, []);
  await page.context().close();
});

test("text typed into a note is in the board file once the window's close may go on", { skip: app.skip }, async () => {
  const { page, errors } = await openPage(app, { viewport: { width: 1280, height: 800 } });
  const { notesId, noteId } = await noteInEditor(page, "closing");
  await page.keyboard.type("typed before the close");
  // The desktop shell closes the window as soon as this settles.
  await page.evaluate(() => window.__PLIXTA_BEFORE_CLOSE__());
  const file = await findBoardFile(app.core, notesId);
  const saved = noteContent(noteId)(JSON.parse(await readFile(file, "utf8")));
  assert.equal(saved?.content, "typed before the close");
  assert.deepEqual(errors, []);
  await page.context().close();
});

test("a note holding refused text keeps its board open until the text can be saved", { skip: app.skip }, async () => {
  const { page, errors } = await openPage(app, { viewport: { width: 1280, height: 800 } });
  const { otherId, notesId, noteId } = await noteInEditor(page, "refused");
  const editor = page.getByTestId("note-editor");
  await page.keyboard.type("a -> b");
  await page.getByRole("alert").filter({ hasText: REFUSAL }).waitFor();

  await boardRow(page, "Other refused").click();
  const notice = page.locator("[data-sonner-toast]").filter({ hasText: "Board not opened" });
  await notice.waitFor();
  assert.match(await notice.textContent(), /The text you are editing cannot be saved as it is\. Change it or discard it, then open the board again\./);
  // The user stays where the text is, with the text and one refusal beside it.
  assert.equal(await page.locator('[data-testid="canvas-slot"]').getAttribute("data-board-id"), notesId);
  assert.ok(await editor.isVisible(), "the editor stays open");
  assert.equal(await editor.inputValue(), "a -> b");
  assert.equal(await page.getByText(REFUSAL).count(), 1, "the refusal is shown once");
  assert.equal(await page.locator("[data-sonner-toast]").filter({ hasText: "Failed to load board" }).count(), 0);

  // Once the text can be saved, the other board opens and the note keeps it.
  await editor.fill("a to b");
  await boardRow(page, "Other refused").click();
  await waitForOpenBoard(page, otherId);
  await waitForBoardFile(app.core, notesId, (d) => noteContent(noteId)(d)?.content === "a to b");
  assert.equal(await page.getByText(REFUSAL).count(), 0);
  assert.deepEqual(errors, []);
  await page.context().close();
});
