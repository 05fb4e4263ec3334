// End-to-end test of text typed into an inline editor when the page reloads
// before the editor closes, against the real core: the reload follows the
// last key at once, and after it the element shows what was typed and the
// board file holds it, also when a save made a moment earlier had not been
// answered yet. A note, a to-do item and a column title go the same way (the
// editor is committed and the board saved as the page goes away).
// Run: node --test e2e/editors-reload.e2e.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { createAt, createBoardInSidebar, openPage, waitForBoardFile, waitForOpenBoard, withCoreAndBrowser, worldToScreen } from "./boardPage.mjs";

const app = withCoreAndBrowser();

const byType = (type) => (data) => data.elements.find((e) => e.type === type);

// Each case makes its element, opens its editor the way a user does and
// reads the element's text back from the board file and from the editor.
const CASES = [
  {
    name: "a note",
    async create(page, boardId) {
      await createAt(page, "n", -100, -100);
      return waitForBoardFile(app.core, boardId, byType("note"));
    },
    async open(page, note) {
      const at = await worldToScreen(page, note.x + 40, note.y + 20);
      await page.mouse.dblclick(at.x, at.y);
      const editor = page.getByTestId("note-editor");
      await editor.waitFor();
      await editor.press("Control+End");
      return editor;
    },
    saved: (element) => element.content,
  },
  {
    name: "a to-do item",
    async create(page, boardId) {
      await createAt(page, "t", -100, -100);
      await page.getByLabel("Todo item 1", { exact: true }).waitFor();
      await page.keyboard.type("milk");
      await page.keyboard.press("Escape");
      return waitForBoardFile(app.core, boardId, (d) => (byType("todo")(d)?.items[0]?.text === "milk" ? byType("todo")(d) : null));
    },
    async open(page, todo) {
      const at = await worldToScreen(page, todo.x + 90, todo.y + 24);
      await page.mouse.dblclick(at.x, at.y);
      const item = page.getByLabel("Todo item 1", { exact: true });
      await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Todo item 1");
      await item.press("End");
      return item;
    },
    saved: (element) => element.items[0]?.text,
  },
  {
    name: "a column title",
    async create(page, boardId) {
      await createAt(page, "c", -100, -100);
      const input = page.getByTestId("column-title-input");
      await input.waitFor();
      await input.fill("Moods");
      await input.press("Enter");
      await input.waitFor({ state: "detached" });
      return waitForBoardFile(app.core, boardId, (d) => (byType("column")(d)?.title === "Moods" ? byType("column")(d) : null));
    },
    async open(page, column) {
      const at = await worldToScreen(page, column.x + 40, column.y + column.titleFontSize / 2);
      await page.mouse.dblclick(at.x, at.y);
      const input = page.getByTestId("column-title-input");
      await input.waitFor();
      await input.press("End");
      return input;
    },
    saved: (element) => element.title,
  },
];

/**
 * Holds the page's next board save on its way to the core (as a slow or
 * busy core would) until `drop` is called, which lets it fail as a request
 * cut off by the reload does; later saves go through.
 */
async function holdNextSave(page) {
  let held = null;
  let seen;
  const arrived = new Promise((resolve) => (seen = resolve));
  await page.route("**/ipc/save_elements_patch", async (route) => {
    if (held) return route.continue();
    held = route;
    seen();
  });
  return {
    arrived,
    drop: () => held?.abort().catch(() => undefined), // the page that sent it is gone already
  };
}

// The moment of the reload: right after the last key, or while a save made
// a moment before the editor opened is still on its way. `prepare` sets the
// moment up and answers what to do once the reload has begun.
const MOMENTS = [
  { name: "right after the last key", prepare: async () => async () => undefined },
  {
    name: "while an earlier save is still on its way",
    async prepare(page) {
      const save = await holdNextSave(page);
      await createAt(page, "n", 300, 200);
      await save.arrived;
      return save.drop;
    },
  },
];

let boards = 0;
for (const moment of MOMENTS) {
  for (const kind of CASES) {
    test(`text typed into ${kind.name} survives a reload ${moment.name}`, { skip: app.skip }, async () => {
      const { page, errors } = await openPage(app, { viewport: { width: 1280, height: 800 } });
      const boardId = await createBoardInSidebar(page, `Reload ${(boards += 1)}`);
      const element = await kind.create(page, boardId);
      const reloading = await moment.prepare(page);
      const before = await (await kind.open(page, element)).inputValue();
      const expected = `${before}${before ? " " : ""}typed right before the reload`;
      await page.keyboard.type(expected.slice(before.length));
      await page.reload();
      await reloading();

      await waitForOpenBoard(page, boardId);
      const reopened = await kind.open(page, element);
      assert.equal(await reopened.inputValue(), expected, "the element shows what was typed");
      await waitForBoardFile(app.core, boardId, (d) => kind.saved(d.elements.find((e) => e.id === element.id)) === expected);
      assert.deepEqual(errors, []);
      await page.context().close();
    });
  }
}
