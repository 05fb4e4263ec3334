import { describe, expect, it } from "vitest";
import { createMemoryBoardDocument } from "@/elements/document";
import type { CanvasElement, ElementOf } from "@/elements/schema";
import { createElementEditing } from "./editingStore";

const head = (id: string, y = 0) => ({ id, x: 0, y, width: 300, height: 100, rotation: 0, zIndex: 1 });
const note = { ...head("n1"), type: "note", title: "", content: "Double-click to edit" };
const todo = { ...head("t1"), type: "todo", height: 88, items: [{ id: "a", text: "one", completed: false }, { id: "b", text: "two", completed: false }, { id: "c", text: "three", completed: false }] };
const column = { ...head("c1"), type: "column", title: "Col", children: ["i1"], padding: 16, titleFontSize: 18, height: 160 };
const image = { ...head("i1", 44), type: "image", src: "asset://x.png", originalWidth: 10, originalHeight: 10, width: 268, height: 100, x: 16 };
const swatch = { ...head("s1", 500), type: "swatch", color: "#123456" };
const link = { ...head("l1", 700), type: "link", linkType: "board", label: "New Link" };

function setup(options: { readOnly?: boolean; extra?: unknown[] } = {}) {
  const doc = createMemoryBoardDocument({ elements: [note, todo, column, image, swatch, link, ...(options.extra ?? [])], readOnly: options.readOnly });
  const editing = createElementEditing(doc);
  const el = <T extends CanvasElement["type"]>(id: string) => doc.getState().elements.find((e) => e.id === id) as ElementOf<T> | undefined;
  return { doc, editing, s: editing.store.getState, a: editing.actions, el };
}

describe("editing state", () => {
  it("opens one inline editor at a time and counts dialogs as editing", () => {
    const { a, s, editing } = setup();
    expect(editing.isEditing()).toBe(false);
    a.openNote("n1");
    expect(s().editContent).toBe("");
    a.openTodo("t1", { focusIndex: 2 });
    expect([s().editingNote, s().editingTodo?.id, s().focusedTodoItemIndex]).toEqual([null, "t1", 2]);
    a.openColumn("c1");
    expect([s().editingTodo, s().editingColumn?.id, s().editColumnTitle]).toEqual([null, "c1", "Col"]);
    a.handleColumnCancel();
    expect(editing.isEditing()).toBe(false);
    a.openTitle("s1");
    expect(editing.isEditing()).toBe(true);
    a.handleTitleCancel();
    a.openLink("l1");
    expect(editing.isEditing()).toBe(true);
    a.handleLinkCancel();
    expect(editing.isEditing()).toBe(false);
  });

  it("opens nothing on a read-only board, on missing ids or the wrong kind", () => {
    const ro = setup({ readOnly: true });
    expect([ro.a.openNote("n1"), ro.a.openTodo("t1"), ro.a.openColumn("c1"), ro.a.openLink("l1"), ro.a.openTitle("i1")]).toEqual([false, false, false, false, false]);
    const { a } = setup();
    expect([a.openNote("t1"), a.openTodo("missing"), a.openTitle("n1"), a.openTitle("c1")]).toEqual([false, false, false, false]);
  });

  it("saves note text, and cancelling writes nothing", () => {
    const { a, el } = setup();
    a.openNote("n1");
    a.setEditContent("typed");
    a.handleNoteCancel();
    expect(el<"note">("n1")!.content).toBe("Double-click to edit");
    a.openNote("n1");
    a.setEditContent("# Hello");
    expect(a.handleNoteSave()).toBeNull();
    expect(el<"note">("n1")!.content).toBe("# Hello");
  });
});

describe("texts the core refuses are refused at the editor", () => {
  it.each([
    ["note content", (x: ReturnType<typeof setup>) => (x.a.openNote("n1"), x.a.setEditContent("a < b"), x.a.handleNoteSave()), "A note cannot contain the less-than sign (<) or the greater-than sign (>)"],
    ["to-do item", (x: ReturnType<typeof setup>) => (x.a.openTodo("t1"), x.a.updateTodoItem(1, { text: "x > y" }), x.a.handleTodoSave()), "A to-do item cannot contain the less-than sign (<) or the greater-than sign (>)"],
    ["column title", (x: ReturnType<typeof setup>) => (x.a.openColumn("c1"), x.a.setEditColumnTitle("<b>"), x.a.handleColumnSave()), "A column title cannot contain the less-than sign (<) or the greater-than sign (>)"],
    ["image title", (x: ReturnType<typeof setup>) => (x.a.openTitle("i1"), x.a.handleTitleSave("i1", "a<b")), "A title cannot contain the less-than sign (<) or the greater-than sign (>)"],
    ["link label", (x: ReturnType<typeof setup>) => (x.a.openLink("l1"), x.a.handleLinkSave({ id: "l1", linkType: "board", label: "go >" })), "A link label cannot contain the less-than sign (<) or the greater-than sign (>)"],
  ])("%s: the core's message, nothing written, the editor stays open", (_name, run, message) => {
    const x = setup();
    const before = x.doc.getState().elements;
    expect(run(x)).toBe(message);
    expect(x.doc.getState().elements).toBe(before);
    expect(x.editing.isEditing()).toBe(true);
  });

  it("lets through the titles the core does not check (to-do and swatch)", () => {
    const { a, el } = setup();
    expect(a.handleTitleSave("s1", "a <b>")).toBeNull();
    expect(a.handleTitleSave("t1", "x > y")).toBeNull();
    expect([el<"swatch">("s1")!.title, el<"todo">("t1")!.title]).toEqual(["a <b>", "x > y"]);
  });

  it("only looks at what survives the core's cut", () => {
    const { a, el } = setup();
    a.openTodo("t1");
    a.updateTodoItem(0, { text: "a".repeat(1_000) + "<" });
    expect(a.handleTodoSave()).toBeNull();
    expect(el<"todo">("t1")!.items[0]!.text).toBe("a".repeat(1_000));
  });
});

describe("to-do editor", () => {
  it("adds an item after Enter with an item- id and removes it again; never the only item", () => {
    const { a, s, el } = setup({ extra: [{ ...head("t2"), type: "todo", items: [{ id: "x", text: "", completed: false }] }] });
    a.openTodo("t1", { focusIndex: 2 });
    expect(a.addTodoItemAfter(2)).toBe(true);
    const items = el<"todo">("t1")!.items;
    expect(items).toHaveLength(4);
    expect(items[3]!.id).toMatch(/^item-[0-9a-f-]{36}$/);
    expect(s().focusedTodoItemIndex).toBe(3);
    a.removeTodoItem(3);
    expect(el<"todo">("t1")!.items).toHaveLength(3);
    expect(s().focusedTodoItemIndex).toBe(2);
    a.openTodo("t2");
    a.removeTodoItem(0);
    expect(el<"todo">("t2")!.items).toHaveLength(1);
  });

  it("keeps at most the 500 items the core accepts", () => {
    const many = Array.from({ length: 499 }, (_, i) => ({ id: `i${i}`, text: `${i}`, completed: false }));
    const { a, el } = setup({ extra: [{ ...head("big"), type: "todo", items: many }] });
    a.openTodo("big");
    expect(a.addTodoItemAfter(0)).toBe(true);
    expect(a.addTodoItemAfter(0)).toBe(false);
    expect(el<"todo">("big")!.items).toHaveLength(500);
    expect(a.handleTodoSave()).toBeNull();
    expect(el<"todo">("big")!.items).toHaveLength(500);
  });

  it("typing stays in the working copy until saved; indents write at once within 0..3", () => {
    const { a, s, el } = setup();
    a.openTodo("t1");
    a.updateTodoItem(0, { text: "changed" });
    expect(el<"todo">("t1")!.items[0]!.text).toBe("one");
    for (let i = 0; i < 5; i += 1) a.indentTodoItem(1);
    expect(el<"todo">("t1")!.items[1]!.indent).toBe(3);
    a.outdentTodoItem(1);
    expect(s().editingTodo!.items[1]!.indent).toBe(2);
    a.handleTodoSave();
    expect(el<"todo">("t1")!.items.map((i) => i.text)).toEqual(["changed", "two", "three"]);
    expect(s().editingTodo).toBeNull();
  });

  it("saving a to-do whose items and title are all blank removes it", () => {
    const { a, el } = setup();
    a.openTodo("t1");
    [0, 1, 2].forEach((i) => a.updateTodoItem(i, { text: "  " }));
    a.handleTodoSave();
    expect(el("t1")).toBeUndefined();
  });

  it("grows the to-do to the editor's content height, never shrinks it", () => {
    const { a, el } = setup();
    a.openTodo("t1");
    a.growTodo(60);
    expect(el<"todo">("t1")!.height).toBe(88);
    a.growTodo(140);
    expect(el<"todo">("t1")!.height).toBe(140);
  });
});

describe("title dialog", () => {
  it("sets, cuts and removes titles; a to-do's title bar comes and goes in the same write", () => {
    const { a, el } = setup();
    a.handleTitleSave("t1", "Groceries");
    expect([el<"todo">("t1")!.title, el<"todo">("t1")!.height]).toEqual(["Groceries", 116]);
    a.handleTitleSave("t1", "");
    expect([el<"todo">("t1")!.title, el<"todo">("t1")!.height]).toEqual([undefined, 88]);
    a.handleTitleSave("s1", "é".repeat(1_200));
    expect(Array.from(el<"swatch">("s1")!.title!)).toHaveLength(1_000);
  });

  it("re-stacks a column's children when a child gains a title and grows the column", () => {
    const { a, el } = setup();
    const y0 = el<"image">("i1")!.y;
    a.handleTitleSave("i1", "Pic");
    expect(el<"image">("i1")!.title).toBe("Pic");
    expect(el<"image">("i1")!.y).toBeGreaterThan(y0);
    expect(el<"column">("c1")!.height).toBe(el<"image">("i1")!.y + 100 + 16);
  });
});

describe("growing while editing inside a column", () => {
  const inColumn = [
    { ...head("col"), x: 1000, type: "column", title: "C", children: ["top", "below"], padding: 16, titleFontSize: 18, height: 276 },
    { ...head("top", 44), x: 1016, width: 268, type: "note", title: "", content: "a" },
    { ...head("below", 152), x: 1016, width: 268, type: "note", title: "", content: "b" },
  ];

  it.each<[string, (x: ReturnType<typeof setup>) => void]>([
    ["a note", (x) => x.a.growElement("top", 220)],
    [
      "a to-do",
      (x) => {
        x.doc.setElements(x.doc.getState().elements.map((e) => (e.id === "top" ? { ...e, type: "todo", items: [{ id: "i", text: "a", completed: false }] } : e)));
        x.a.openTodo("top");
        x.a.growTodo(220);
      },
    ],
  ])("moves the rows below %s down and grows the column", (_name, grow) => {
    const x = setup({ extra: inColumn });
    grow(x);
    expect(x.el("top")!.height).toBe(220);
    expect(x.el("below")!.y).toBe(44 + 220 + 8);
    expect(x.el("col")!.height).toBe(44 + 220 + 8 + 100 + 16);
  });

  it("grows an element outside any column alone", () => {
    const { a, el } = setup();
    a.growElement("n1", 180);
    expect([el("n1")!.height, el("c1")!.height]).toEqual([180, 160]);
  });
});

describe("to-do structure changes around a refused item", () => {
  it("changes only the working copy while an item holds a refused text", () => {
    const { a, s, el } = setup();
    a.openTodo("t1");
    a.updateTodoItem(0, { text: "<b>" });
    a.addTodoItemAfter(0);
    a.indentTodoItem(1);
    expect(el<"todo">("t1")!.items.map((i) => [i.text, i.indent])).toEqual([["one", undefined], ["two", undefined], ["three", undefined]]);
    expect(s().editingTodo!.items).toHaveLength(4);
    expect(s().refusal).toBe("A to-do item cannot contain the less-than sign (<) or the greater-than sign (>)");
    a.updateTodoItem(0, { text: "bold" });
    a.handleTodoSave();
    expect(el<"todo">("t1")!.items.map((i) => [i.text, i.indent ?? 0])).toEqual([["bold", 0], ["", 1], ["two", 0], ["three", 0]]);
  });
});

describe("heights the core accepts", () => {
  it("grows a to-do no taller than 10,000, also when its title bar comes", () => {
    const { a, el } = setup();
    a.openTodo("t1");
    a.growTodo(16_000);
    expect(el<"todo">("t1")!.height).toBe(10_000);
    a.handleTodoSave();
    a.handleTitleSave("t1", "Long list");
    expect(el<"todo">("t1")!.height).toBe(10_000);
  });
});

describe("refused text is never dropped", () => {
  it.each([
    ["note", (x: ReturnType<typeof setup>) => (x.a.openNote("n1"), x.a.setEditContent("sketch -> ink")), () => ["sketch -> ink"]],
    ["to-do", (x: ReturnType<typeof setup>) => (x.a.openTodo("t1"), x.a.updateTodoItem(0, { text: "step 1 -> step 2" })), (x: ReturnType<typeof setup>) => x.s().editingTodo!.items.map((i) => i.text)],
    ["column", (x: ReturnType<typeof setup>) => (x.a.openColumn("c1"), x.a.setEditColumnTitle("<3")), (x: ReturnType<typeof setup>) => [x.s().editColumnTitle]],
  ] as const)("%s: another editor does not open, a commit keeps it open, a discard drops it", (_kind, type, held) => {
    const x = setup();
    type(x);
    const before = x.doc.getState().elements;
    const kept = held(x);
    expect([x.a.openNote("n1"), x.a.openTodo("t1"), x.a.openColumn("c1")]).toEqual([false, false, false]);
    expect(x.a.commitOpenEditor()).toMatch(/cannot contain the less-than sign \(<\) or the greater-than sign \(>\)$/);
    expect(x.doc.getState().elements).toBe(before);
    expect(held(x)).toEqual(kept);
    expect(x.a.heldDraft()).not.toBeNull();
    x.a.handleNoteCancel();
    x.a.handleTodoCancel();
    x.a.handleColumnCancel();
    expect([x.editing.isEditing(), x.a.commitOpenEditor(), x.a.heldDraft()]).toEqual([false, null, null]);
    expect(x.doc.getState().elements).toBe(before);
  });

  it("a text that can be saved is saved before another editor opens", () => {
    const { a, s, el } = setup();
    a.openNote("n1");
    a.setEditContent("sketch - ink");
    expect(a.openColumn("c1")).toBe(true);
    expect([el<"note">("n1")!.content, s().editingColumn?.id]).toEqual(["sketch - ink", "c1"]);
  });

  it("puts a held draft back into its editor", () => {
    const x = setup();
    x.a.openTodo("t1");
    x.a.updateTodoItem(1, { text: "a > b" });
    const draft = x.a.heldDraft()!;
    x.a.closeAll();
    expect(x.a.restoreDraft(draft)).toBe(true);
    expect(x.s().editingTodo!.items.map((i) => i.text)).toEqual(["one", "a > b", "three"]);
    expect(x.s().refusal).toMatch(/^A to-do item cannot contain/);
    expect(x.a.restoreDraft({ kind: "note", elementId: "gone", content: "x" })).toBe(false);
  });
});
