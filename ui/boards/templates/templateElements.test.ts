import { describe, expect, it } from "vitest";
import { boardNameFromTemplate, makeTemplateElements, summarizeTemplate } from "./templateElements";

const counter = () => {
  let n = 0;
  return () => `new-${++n}`;
};

describe("template elements", () => {
  it("remaps ids consistently and empties what a layout must not carry", () => {
    const source = [
      { id: "img", type: "image", x: 0, y: 0, src: "images/a.webp", thumbnailSrc: "t", originalSrc: "o", pendingOptimization: true, parentColumn: "col" },
      { id: "col", type: "column", x: 0, y: 0, children: ["img", "elsewhere"] },
      { id: "c", type: "connector", x: 5, y: 6, startEndpoint: { kind: "attached", elementId: "img", anchor: "top" }, endEndpoint: { kind: "attached", elementId: "gone", anchor: "top" } },
      { id: "t", type: "todo", x: 0, y: 0, items: [{ id: "i", text: "x", completed: true }] },
      { id: "l", type: "link", x: 0, y: 0, previewImageSrc: "p" },
    ];
    const [img, col, conn, todo, link] = makeTemplateElements(source, counter());
    expect(img).toEqual({ id: "new-1", type: "image", x: 0, y: 0, src: "", isPlaceholder: true, parentColumn: "new-2" });
    expect(col!.children).toEqual(["new-1"]);
    expect(conn!.startEndpoint).toEqual({ kind: "attached", elementId: "new-1", anchor: "top" });
    expect(conn!.endEndpoint).toEqual({ kind: "free", x: 5, y: 6 });
    expect(todo!.items).toEqual([{ id: "i", text: "x", completed: false }]);
    expect(link).not.toHaveProperty("previewImageSrc");
  });

  it.each([
    ["Moodboard Template", "Moodboard"],
    ["  Moodboard Template  ", "Moodboard"],
    [" Template", "Template"],
    ["Templates", "Templates"],
  ])("board name from %j is %j", (template, board) => {
    expect(boardNameFromTemplate(template)).toBe(board);
  });

  it("summarises by type in locale order with plurals", () => {
    expect(summarizeTemplate([])).toBe("Empty template");
    expect(summarizeTemplate([{ type: "note" }, { type: "image" }, { type: "note" }, { type: "swatch" }, { type: "swatch" }])).toBe("1 image, 2 notes, 2 swatches");
  });
});
