// End-to-end test of columns and swatches against the real core: a column
// made from the toolbar takes a note dropped on it and lets it go when the
// note is dragged out; C makes another column; S makes a swatch, which its
// menu's "Edit Color" recolours. Every step is checked in the board file.
// Run: node --test e2e/features-columns.e2e.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { createBoardInSidebar, dragWorld, hoverWorld, openPage, waitForBoardFile, withCoreAndBrowser, worldToScreen } from "./boardPage.mjs";

const app = withCoreAndBrowser();

/** The column title editor opens after a column is created; leave it with the default title. */
async function closeTitleEditor(page) {
  const input = page.getByTestId("column-title-input");
  await input.waitFor();
  await input.press("Enter");
  await input.waitFor({ state: "detached" });
}

const ofType = (type) => (data) => data.elements.filter((e) => e.type === type);

test("columns and swatches on a board", { skip: app.skip }, async () => {
  const { page, errors } = await openPage(app, { viewport: { width: 1400, height: 900 } });
  const boardId = await createBoardInSidebar(page, "Columns");

  // A column from the toolbar lands at the view centre.
  await page.getByRole("button", { name: "Add Column (C)" }).click();
  await closeTitleEditor(page);
  const [column] = await waitForBoardFile(app.core, boardId, (d) => (ofType("column")(d).length === 1 ? ofType("column")(d) : null));
  assert.equal(column.title, "New Column");
  assert.deepEqual([column.width, column.height, column.padding], [400, 600, 16]);

  // A note made with N beside it, dragged onto the column, becomes its first child.
  await hoverWorld(page, column.x + 450, column.y + 200);
  await page.keyboard.press("n");
  const [note] = await waitForBoardFile(app.core, boardId, (d) => (ofType("note")(d).length === 1 ? ofType("note")(d) : null));
  const noteCentre = [note.x + 40, note.y + 20];
  await dragWorld(page, noteCentre, [column.x + 200, column.y + 120], { steps: 12 });
  const inColumn = await waitForBoardFile(app.core, boardId, (d) => {
    const c = ofType("column")(d)[0];
    const n = ofType("note")(d)[0];
    return c.children.includes(n.id) && n.x === c.x + 16 ? { c, n } : null;
  });
  assert.equal(inColumn.n.y, column.y + 44);
  assert.equal(inColumn.n.width, 368);

  // Dragged out onto empty canvas, it leaves the column and stays where it was let go.
  await dragWorld(page, [inColumn.n.x + 40, inColumn.n.y + 20], [column.x + 480, column.y + 300], { steps: 12 });
  const out = await waitForBoardFile(app.core, boardId, (d) => (ofType("column")(d)[0].children.length === 0 ? ofType("note")(d)[0] : null));
  assert.ok(out.x > column.x + column.width, `note left at x ${out.x}`);

  // C with the pointer over the canvas makes a second column there.
  await hoverWorld(page, column.x - 500, column.y - 300);
  await page.keyboard.press("c");
  await closeTitleEditor(page);
  const second = await waitForBoardFile(app.core, boardId, (d) => ofType("column")(d).find((c) => c.id !== column.id));

  // Its plus button, shown once it is selected, adds a note as its last child and opens the note editor.
  const body = await worldToScreen(page, second.x + 200, second.y + 300);
  await page.mouse.click(body.x, body.y);
  await hoverWorld(page, second.x + 200, second.y + second.height - 16 - 12);
  const plus = await worldToScreen(page, second.x + 200, second.y + second.height - 16 - 12);
  await page.mouse.click(plus.x, plus.y);
  await page.getByTestId("column-add-menu").getByRole("menuitem", { name: "Note" }).click();
  await page.getByTestId("note-editor").waitFor();
  await page.keyboard.press("Escape");
  const added = await waitForBoardFile(app.core, boardId, (d) => {
    const c = ofType("column")(d).find((e) => e.id === second.id);
    return c.children.length === 1 ? d.elements.find((e) => e.id === c.children[0]) : null;
  });
  assert.deepEqual([added.type, added.x, added.y, added.width, added.height], ["note", second.x + 16, second.y + 44, 368, 100]);

  // S makes a swatch; its menu's "Edit Color" takes a short hex form and saves the normal form.
  await hoverWorld(page, column.x + 450, column.y - 350);
  await page.keyboard.press("s");
  const [swatch] = await waitForBoardFile(app.core, boardId, (d) => (ofType("swatch")(d).length === 1 ? ofType("swatch")(d) : null));
  assert.equal(swatch.color, "#2c7a7b");
  const onSwatch = await worldToScreen(page, swatch.x + 40, swatch.y + 30);
  await page.mouse.click(onSwatch.x, onSwatch.y, { button: "right" });
  await page.getByTestId("context-menu").getByRole("menuitem", { name: "Edit Color" }).click();
  const field = page.getByLabel("Hex color value");
  await field.fill("#ff00");
  await page.getByText("Enter a valid hex color (e.g. #FF0000, #f00)").waitFor();
  assert.equal(await page.getByRole("button", { name: "Save" }).isDisabled(), true);
  await field.fill("F00");
  await page.getByRole("button", { name: "Save" }).click();
  await page.getByTestId("hex-color-editor").waitFor({ state: "detached" });
  await waitForBoardFile(app.core, boardId, (d) => ofType("swatch")(d)[0].color === "#ff0000");

  // "Pick Color" takes the colour of the next pixel pressed: the middle of the butter note.
  await page.mouse.click(onSwatch.x, onSwatch.y, { button: "right" });
  await page.getByTestId("context-menu").getByRole("menuitem", { name: "Pick Color" }).click();
  const onNote = await worldToScreen(page, out.x + 60, out.y + 24);
  await page.mouse.click(onNote.x, onNote.y);
  const picked = await waitForBoardFile(app.core, boardId, (d) => (ofType("swatch")(d)[0].color !== "#ff0000" ? ofType("swatch")(d)[0].color : null));
  assert.ok(["#413611", "#534518", "#f2dd9d", "#e7ce81"].includes(picked), `picked ${picked}`);

  assert.deepEqual(errors.map(String), []);
});
