import { describe, expect, it, vi } from "vitest";
import { createMemoryBoardDocument } from "./document";

const note = (id: string, x = 0) => ({ id, type: "note", x, y: 0, width: 200, height: 100, rotation: 0, zIndex: 1, title: "", content: "" });
const connector = (id: string, start: unknown, end: unknown) =>
  ({ id, type: "connector", x: 5, y: 6, width: 7, height: 8, rotation: 0, zIndex: 2, startEndpoint: start, endEndpoint: end });

describe("board document element rules", () => {
  it("frees connector ends attached to a deleted element at their last anchor", () => {
    const doc = createMemoryBoardDocument({
      elements: [
        note("a"),
        note("b", 500),
        connector("c1", { kind: "attached", elementId: "a", anchor: "top-left" }, { kind: "attached", elementId: "b", anchor: "left-center" }),
        connector("c2", { kind: "attached", elementId: "a", anchor: "right-center" }, { kind: "free", x: 1, y: 2 }),
        connector("c3", { kind: "free", x: 0, y: 0 }, { kind: "attached", elementId: "b", anchor: "top-left" }),
      ],
    });
    const untouched = doc.getState().elements[4];
    doc.selectElements(["a", "c1"]);
    doc.deleteElements(["a", "missing"]);
    const s = doc.getState();
    expect(s.selectedIds).toEqual(["c1"]);
    const [c1, c2, c3] = s.elements.filter((e) => e.type === "connector") as any[];
    expect(c1.startEndpoint).toEqual({ kind: "free", x: 50, y: 0 });
    expect(c1.endEndpoint).toEqual({ kind: "attached", elementId: "b", anchor: "left-center" });
    expect(c2.startEndpoint).toEqual({ kind: "free", x: 200, y: 50 });
    expect(c3).toBe(untouched);
  });

  it("merges geometry patches without a check and refuses bad patches with the list unchanged", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const doc = createMemoryBoardDocument({ elements: [note("a")] });
    doc.updateElement("a", { x: 10, width: 300 });
    expect(doc.getState().elements[0]).toMatchObject({ x: 10, width: 300 });
    const before = doc.getState().elements;
    expect(() => doc.updateElement("a", { color: "blue" })).toThrow("Invalid hex color");
    expect(() => doc.updateElement("a", { x: Number.NaN })).toThrow();
    expect(doc.getState().elements).toBe(before);
    doc.updateElement("a", { color: "#abc" });
    doc.updateElement("a", { color: undefined });
    expect("color" in doc.getState().elements[0]!).toBe(false);
    error.mockRestore();
  });

  it("upserts in place or appends, completing with load defaults", () => {
    const doc = createMemoryBoardDocument({ elements: [note("a"), note("b")] });
    doc.upsertElement({ id: "a", type: "note", content: "new" });
    doc.upsertElement({ id: "z", type: "swatch", color: "#fff" });
    expect(doc.getState().elements.map((e) => [e.id, e.width])).toEqual([["a", 200], ["b", 200], ["z", 80]]);
  });
});
