import { describe, expect, it } from "vitest";
import { parseElement, parseElements, ElementValidationError } from "./schema";
import { clampElementText, reconstructElement } from "./reconstruct";
import { elementFromPastedText, parseColor } from "./paste";
import { calculateTodoHeight } from "./todo";

const note = (extra: Record<string, unknown> = {}) => ({ id: "n", type: "note", x: 0, y: 0, width: 10, height: 10, rotation: 0, zIndex: 1, title: "", content: "", ...extra });

describe("element shape check", () => {
  it.each([
    ["a note with sync fields loses them", note({ syncVersion: 3, synced: true }), (el: Record<string, unknown>) => !("syncVersion" in el) && !("synced" in el)],
    ["null optional fields become absent", note({ color: null, locked: null }), (el: Record<string, unknown>) => !("color" in el) && !("locked" in el)],
    ["a malformed roadmap reference is dropped, not refused", note({ roadmapRef: "RM-12" }), (el: Record<string, unknown>) => !("roadmapRef" in el)],
    ["a good roadmap reference stays", note({ roadmapRef: "RM-123456" }), (el: Record<string, unknown>) => el.roadmapRef === "RM-123456"],
  ])("%s", (_name, input, check) => {
    expect(check(parseElement(input) as unknown as Record<string, unknown>)).toBe(true);
  });

  it.each([
    ["a colour that is not hex", note({ color: "red" }), "Invalid hex color format. Expected #RGB, #RRGGBB, or #RRGGBBAA"],
    ["a link address with another scheme", { id: "l", type: "link", x: 0, y: 0, width: 1, height: 1, rotation: 0, zIndex: 0, linkType: "url", label: "", url: "javascript:alert(1)" }, "Invalid URL protocol. Only http, https, and mailto URLs are allowed"],
    ["a non-finite coordinate", note({ x: Infinity }), "expected number"],
    ["an anchor with a leading zero", { id: "c", type: "connector", x: 0, y: 0, width: 1, height: 1, rotation: 0, zIndex: 0, startEndpoint: { kind: "attached", elementId: "a", anchor: "top-04" }, endEndpoint: { kind: "free", x: 0, y: 0 } }, "Invalid anchor"],
  ])("refuses %s", (_name, input, message) => {
    expect(() => parseElement(input)).toThrow(message);
  });

  it("names every failing path in a list failure", () => {
    try {
      parseElements([note(), note({ color: "x" }), note({ title: 5 })]);
      expect.unreachable();
    } catch (error) {
      expect(error).toBeInstanceOf(ElementValidationError);
      const e = error as ElementValidationError;
      expect(e.message).toMatch(/^Element validation failed: at 1\.color: Invalid hex color/);
      expect(e.message).toContain("at 2.title:");
      expect(e.details.map((d) => d.path)).toEqual(["1.color", "2.title"]);
    }
    expect(() => parseElements(null)).toThrow("expected an array of elements, got null or undefined");
    expect(() => parseElements({})).toThrow("Element validation failed: expected an array of elements");
  });
});

describe("load defaults and text limits", () => {
  it("keeps emoji content that is within the limit in UTF-16 units", () => {
    const content = "😀".repeat(25_000);
    const el = parseElement(note({ content }));
    expect(clampElementText(el)).toBe(el);
  });

  it("answers the same object when nothing is clamped, so identity-based change detection holds", () => {
    const el = parseElement(note({ title: "short" }));
    expect(clampElementText(el)).toBe(el);
    expect(reconstructElement(el)).not.toBe(el);
  });

});

describe("pasted text", () => {
  it.each([
    ["#ABC", "#aabbcc"],
    ["#abcd", "#aabbccdd"],
    ["rgba(255, 0, 0, 0.5)", "#ff000080"],
    ["rgb(300,0,12)", "#ff000c"],
    ["hsl(210, 50%, 40%)", "#336699"],
    ["hsl(120, 100%, 50%)", "#00ff00"],
    ["red", null],
    ["#12345", null],
  ])("colour %s → %s", (text, expected) => {
    expect(parseColor(text)).toBe(expected);
  });

  const make = (text: string) => {
    let n = 0;
    return elementFromPastedText({ text, x: 1, y: 2, elements: [{ zIndex: 4 }, {}], generateId: () => `id${n++}` }) as any;
  };

  it.each([
    ["https://example.com/a", { type: "link", linkType: "url", label: "example.com", url: "https://example.com/a" }],
    ["mailto:someone@example.com", { type: "link", label: "" }],
    ["#ABC", { type: "swatch", color: "#aabbcc" }],
    ["red", { type: "note", title: "", content: "red" }],
    ["Title\n\nBody text", { type: "note", title: "Title", content: "Body text" }],
    [`${"x".repeat(81)}\n\nBody`, { type: "note", title: "" }],
  ])("%j becomes the right element", (text, expected) => {
    const el = make(text);
    expect(el).toMatchObject({ ...expected, x: 1, y: 2, width: 200, height: 150, rotation: 0, zIndex: 5 });
    expect(() => parseElement(el)).not.toThrow();
  });

  it("keeps only box lines of a to-do paste", () => {
    const el = make("- [x] done\n- [ ] open\nplain");
    expect(el.type).toBe("todo");
    expect(el.items.map((i: { text: string; completed: boolean }) => [i.text, i.completed])).toEqual([["done", true], ["open", false]]);
  });
});

describe("to-do height", () => {
  it.each([
    [0, false, 48], [1, false, 48], [3, false, 112], [1, true, 76], [2, true, 108],
  ])("%i items (title %s) → %i", (count, hasTitle, height) => {
    expect(calculateTodoHeight(count, hasTitle)).toBe(height);
  });
});

describe("editing operations", async () => {
  const { createMemoryBoardDocument } = await import("@/elements/document");
  const { updateSwatchColor, updateNoteContent, addChildToColumn, removeChildFromColumn } = await import("./edit");
  const { addTodoItem, removeTodoItem, clearCompletedItems, setTodoItemsFromText, reorderTodoItems } = await import("./todo");
  const { getCreationPosition, resetCreationStagger } = await import("./create");
  const base = { x: 0, y: 0, width: 100, height: 100, rotation: 0, zIndex: 1 };
  const doc = () => createMemoryBoardDocument({ elements: [
    { ...base, id: "s", type: "swatch", color: "#000000" },
    { ...base, id: "n", type: "note", title: "", content: "" },
    { ...base, id: "t", type: "todo", items: [{ id: "a", text: "a", completed: true }, { id: "b", text: "b", completed: false }] },
    { ...base, id: "c", type: "column", title: "", children: [], padding: 10, titleFontSize: 16 },
    { ...base, id: "i", type: "image", src: "x", originalWidth: 1, originalHeight: 1 },
  ] });
  const get = (d: ReturnType<typeof doc>, id: string) => d.getState().elements.find((e) => e.id === id) as any;

  it("keeps a swatch colour unless the new one is a hex colour, and names missing targets", () => {
    const d = doc();
    updateSwatchColor(d, "s", "red");
    expect(get(d, "s").color).toBe("#000000");
    updateSwatchColor(d, "s", "#12345678");
    expect(get(d, "s").color).toBe("#12345678");
    expect(() => updateSwatchColor(d, "n", "#fff")).toThrow("Swatch with id n not found");
    expect(() => updateNoteContent(d, "s", "x")).toThrow("Note with id s not found");
    updateNoteContent(d, "n", "body", "t".repeat(600));
    expect(get(d, "n").title).toHaveLength(500);
  });

  it("keeps column membership and image parents in step", () => {
    const d = doc();
    addChildToColumn(d, "c", "i");
    addChildToColumn(d, "c", "i");
    expect([get(d, "c").children, get(d, "i").parentColumn]).toEqual([["i"], "c"]);
    removeChildFromColumn(d, "c", "i");
    expect([get(d, "c").children, "parentColumn" in get(d, "i")]).toEqual([[], false]);
  });

  it("resizes to-dos with their item count and deletes emptied ones", () => {
    const d = doc();
    addTodoItem(d, "t", "c");
    expect(get(d, "t").height).toBe(calculateTodoHeight(3, false));
    reorderTodoItems(d, "t", 2, 0);
    expect(get(d, "t").items.map((i: { id: string; text: string }) => i.text)).toEqual(["c", "a", "b"]);
    setTodoItemsFromText(d, "t", "x\n\n y\n");
    expect(get(d, "t").items.map((i: { text: string }) => i.text)).toEqual(["x", " y"]);
    // Line 2 inherited the completion of the old item 2, so clearing leaves one item.
    clearCompletedItems(d, "t");
    expect(get(d, "t").items.map((i: { text: string }) => i.text)).toEqual(["x"]);
    removeTodoItem(d, "t", get(d, "t").items[0].id);
    expect(get(d, "t")).toBeUndefined();
  });

  it("staggers repeated creations at one spot and restarts when the base moves away", () => {
    resetCreationStagger();
    const offsets = Array.from({ length: 12 }, () => getCreationPosition({ x: 0, y: 0 }).x);
    expect(offsets).toEqual([0, 30, 60, 90, 120, 150, 180, 210, 240, 270, 300, 300]);
    expect(getCreationPosition({ x: 60, y: 0 })).toEqual({ x: 60, y: 0 });
  });
});
