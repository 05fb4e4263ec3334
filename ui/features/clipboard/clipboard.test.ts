import { describe, expect, it, vi } from "vitest";
import type { GridSettings } from "@/elements/document";
import { createBoardStore } from "@/boards/store/boardStore";
import { parseElement, parseElements, type CanvasElement } from "@/elements/schema";
import { createClipboard, type ClipboardOptions } from "./clipboard";
import { elementsToMarkdown, MARKDOWN_SEPARATOR } from "./markdown";
import { CLIPBOARD_STORAGE_KEY, readClipboardPayload, serializeClipboardPayload } from "./payload";
import { remapPastedElements } from "./remap";
import { createSystemImagePaster } from "./systemImage";

const head = (id: string, x = 0, y = 0) => ({ id, x, y, width: 100, height: 50, rotation: 0, zIndex: 1 });
const note = (id: string, x = 0, y = 0, extra: object = {}) => ({ ...head(id, x, y), type: "note", title: "", content: id, ...extra });
const el = (raw: object) => parseElement(raw);

describe("Markdown copy", () => {
  it.each([
    ["note with title and content", { ...note("n"), title: "Plan", content: "Buy" }, "## Plan\n\nBuy"],
    ["note without title", { ...note("n"), content: "Buy" }, "Buy"],
    ["empty note", { ...note("n"), content: "" }, ""],
    [
      "todo with title, indents and completion",
      { ...head("t"), type: "todo", title: "Week", items: [{ id: "1", text: "a", completed: true }, { id: "2", text: "b", completed: false, indent: 2 }] },
      "## Week\n\n- [x] a\n    - [ ] b",
    ],
    ["todo without title", { ...head("t"), type: "todo", items: [{ id: "1", text: "a", completed: false }] }, "- [ ] a"],
    ["swatch with title", { ...head("s"), type: "swatch", color: "#aabbcc", title: "Sky" }, "🎨 Sky: #aabbcc"],
    ["swatch without title", { ...head("s"), type: "swatch", color: "#aabbcc" }, "#aabbcc"],
    [
      "web link with brackets to escape",
      { ...head("l"), type: "link", linkType: "url", label: "a[1]", url: "https://x.org/wiki/A_(b)" },
      "[a\\[1\\]](https://x.org/wiki/A_\\(b\\))",
    ],
    ["web link without address", { ...head("l"), type: "link", linkType: "url", label: "Site" }, "Board: Site"],
    ["board link", { ...head("l"), type: "link", linkType: "board", label: "Plans", targetBoardId: "b" }, "Board: Plans"],
    ["column", { ...head("c"), type: "column", title: "Ideas", children: [], padding: 16, titleFontSize: 18 }, "# Ideas"],
    ["image with title", { ...head("i"), type: "image", src: "a.png", originalWidth: 1, originalHeight: 1, title: "Cat" }, "![Cat](image)"],
    ["image without title", { ...head("i"), type: "image", src: "a.png", originalWidth: 1, originalHeight: 1 }, "![image](image)"],
  ])("renders a %s", (_name, raw, markdown) => {
    expect(elementsToMarkdown([el(raw)])).toBe(markdown);
  });

  const connector = el({ ...head("k"), type: "connector", startEndpoint: { kind: "free", x: 0, y: 0 }, endEndpoint: { kind: "free", x: 1, y: 1 } });

  it("joins renderings with a rule, a connector keeping its place, and writes nothing for connectors alone", () => {
    expect(elementsToMarkdown([el(note("a")), connector, el(note("b"))])).toBe(["a", "", "b"].join(MARKDOWN_SEPARATOR));
    expect(elementsToMarkdown([connector, connector])).toBe("");
  });
});

describe("clipboard payload", () => {
  const elements = [note("a"), note("b")];

  it.each([
    ["a versioned payload", serializeClipboardPayload("board-1", parseElements(elements)), "board-1"],
    ["a bare list", JSON.stringify(elements), null],
  ])("reads %s", (_name, text, boardId) => {
    const payload = readClipboardPayload(text);
    expect(payload.boardId).toBe(boardId);
    expect(payload.elements.map((e) => e.id)).toEqual(["a", "b"]);
  });

  it.each([
    ["text that is not JSON", "not json", SyntaxError],
    ["another version", JSON.stringify({ v: 2, boardId: null, elements }), /expected an array of elements/],
    ["a bad element", JSON.stringify({ v: 1, boardId: null, elements: [{ ...note("a"), x: "left" }] }), /Element validation failed: at 0.x/],
    ["null", "null", /got null or undefined/],
    ["v 1 without elements", JSON.stringify({ v: 1 }), /got null or undefined/],
  ])("refuses %s", (_name, text, error) => {
    expect(() => readClipboardPayload(text)).toThrow(error);
  });
});

describe("pasted elements", () => {
  const ids = () => {
    let n = 0;
    return () => `new-${++n}`;
  };

  it("get new ids, the offset and zIndex above the board, with references between them remapped", () => {
    const board = parseElements([
      { ...note("a", 0, 0), zIndex: 7 },
      { ...note("outside", 200, 0), zIndex: -3 },
    ]);
    const copies = parseElements([
      note("a"),
      {
        ...head("k"), type: "connector", zIndex: 2,
        startEndpoint: { kind: "attached", elementId: "a", anchor: "right-center" },
        endEndpoint: { kind: "attached", elementId: "outside", anchor: "left-center" },
        lineType: "quadratic", controlPoint: { x: 5, y: 6 },
      },
      {
        ...head("k2"), type: "connector",
        startEndpoint: { kind: "free", x: 1, y: 2 },
        endEndpoint: { kind: "attached", elementId: "missing", anchor: "top-left" },
      },
      { ...head("col"), type: "column", title: "C", children: ["img", "left-behind"], padding: 16, titleFontSize: 18 },
      { ...head("img"), type: "image", src: "a.png", originalWidth: 1, originalHeight: 1, parentColumn: "col" },
      { ...head("img2"), type: "image", src: "b.png", originalWidth: 1, originalHeight: 1, parentColumn: "other-col" },
    ]);
    const pasted = remapPastedElements(copies, board, { dx: 20, dy: 20 }, ids());
    expect(pasted.map((e) => [e.id, e.x, e.y, e.zIndex])).toEqual([
      ["new-1", 20, 20, 8],
      ["new-2", 20, 20, 9],
      ["new-3", 20, 20, 10],
      ["new-4", 20, 20, 11],
      ["new-5", 20, 20, 12],
      ["new-6", 20, 20, 13],
    ]);
    expect(pasted[1]).toMatchObject({
      startEndpoint: { kind: "attached", elementId: "new-1", anchor: "right-center" },
      endEndpoint: { kind: "free", x: 220, y: 45 },
      controlPoint: { x: 25, y: 26 },
    });
    expect(pasted[2]).toMatchObject({ startEndpoint: { kind: "free", x: 21, y: 22 }, endEndpoint: { kind: "free", x: 20, y: 20 } });
    expect(pasted[3]).toMatchObject({ children: ["new-5"] });
    expect(pasted[4]).toMatchObject({ parentColumn: "new-4" });
    expect(pasted[5]).not.toHaveProperty("parentColumn");
    // The copies themselves are left alone and every result passes the element check.
    expect(copies[0]!.id).toBe("a");
    expect(() => parseElements(pasted)).not.toThrow();
  });

  it("stack from 1 on a board whose elements all sit at or below zero", () => {
    const pasted = remapPastedElements(parseElements([note("a")]), parseElements([{ ...note("b"), zIndex: -5 }]), { dx: 0, dy: 0 }, ids());
    expect(pasted[0]!.zIndex).toBe(1);
  });
});

function memoryStorage(): ClipboardOptions["storage"] & { map: Map<string, string> } {
  const map = new Map<string, string>();
  return { map, getItem: (k) => map.get(k) ?? null, setItem: (k, v) => void map.set(k, v), removeItem: (k) => void map.delete(k) };
}

function setup(elements: unknown[], options: { grid?: GridSettings; tryPasteSystemImage?: ClipboardOptions["tryPasteSystemImage"] } = {}) {
  const board = createBoardStore();
  board.actions.loadBoard({ board: { id: "board-1", name: "B", createdAt: "", updatedAt: "" }, elements });
  const doc = board.document;
  const storage = memoryStorage();
  const written: string[] = [];
  const warnings: Array<[string, number]> = [];
  let n = 0;
  const clipboard = createClipboard(
    {
      getElements: () => doc.getState().elements,
      getSelectedIds: () => doc.getState().selectedIds,
      addElement: (e) => doc.addElement(e),
      deleteElements: (ids) => doc.deleteElements(ids),
      selectElements: (ids) => doc.selectElements(ids),
      getBoardId: () => board.store.getState().currentBoard?.id ?? null,
      getGrid: () => options.grid ?? { enabled: false, size: 20 },
      getViewCentre: () => ({ x: 500, y: 400 }),
    },
    {
      storage,
      generateId: () => `copy-${++n}`,
      writeToSystemClipboard: async (text) => void written.push(text),
      onSizeWarning: (size, limit) => void warnings.push([size, limit]),
      tryPasteSystemImage: options.tryPasteSystemImage,
    },
  );
  const elementsNow = () => doc.getState().elements;
  const byId = (id: string) => elementsNow().find((e) => e.id === id) as CanvasElement;
  return { doc, storage, written, warnings, clipboard, elementsNow, byId, select: (ids: string[]) => doc.selectElements(ids) };
}

describe("copy, cut and paste", () => {
  it("cascades repeated pastes by one grid step, each selecting only its own copies, and restarts after a new copy", async () => {
    const t = setup([note("a", 0, 0), note("b", 100, 0), note("c", 0, 100)]);
    t.select(["a", "b", "c"]);
    await t.clipboard.copyToClipboard();
    const starts: number[][] = [];
    for (let i = 0; i < 3; i++) {
      await t.clipboard.pasteFromClipboard();
      const selected = t.doc.getState().selectedIds;
      expect(selected).toHaveLength(3);
      starts.push(selected.map((id) => t.byId(id).x));
    }
    expect(starts).toEqual([[20, 120, 20], [40, 140, 40], [60, 160, 60]]);
    t.select(["a"]);
    await t.clipboard.copyToClipboard();
    await t.clipboard.pasteFromClipboard();
    expect(t.byId(t.doc.getState().selectedIds[0]!).x).toBe(20);
  });

  it.each([
    [{ enabled: true, size: 25 }, 25],
    [{ enabled: true, size: 0 }, 20],
    [{ enabled: true, size: Number.NaN }, 20],
    [{ enabled: false, size: 50 }, 20],
  ])("steps by the grid %j: %d", async (grid, step) => {
    const t = setup([note("a")], { grid });
    t.select(["a"]);
    await t.clipboard.copyToClipboard();
    await t.clipboard.pasteFromClipboard();
    expect(t.byId(t.doc.getState().selectedIds[0]!)).toMatchObject({ x: step, y: step });
  });

  it("stores the payload in board order with the board id and puts the Markdown on the system clipboard", async () => {
    const t = setup([note("a", 0, 0, { title: "Plan", content: "Buy" }), note("b")]);
    t.select(["b", "a"]);
    await t.clipboard.copyToClipboard();
    const payload = JSON.parse(t.storage.map.get(CLIPBOARD_STORAGE_KEY)!);
    expect(payload).toMatchObject({ v: 1, boardId: "board-1" });
    expect(payload.elements.map((e: CanvasElement) => e.id)).toEqual(["a", "b"]);
    expect(t.written).toEqual([`## Plan\n\nBuy${MARKDOWN_SEPARATOR}b`]);
    expect(t.clipboard.hasClipboardContent()).toBe(true);
  });

  it("does nothing without a selection", async () => {
    const t = setup([note("a")]);
    await t.clipboard.copyToClipboard();
    await t.clipboard.cutToClipboard();
    expect(t.clipboard.hasClipboardContent()).toBe(false);
    expect(t.elementsNow()).toHaveLength(1);
  });

  it("warns about a payload over 5 MiB and stores it all the same", async () => {
    // Note contents stop at 50,000 code points, so the bulk comes from many notes.
    const notes = Array.from({ length: 120 }, (_, i) => note(`n${i}`, 0, 0, { content: "x".repeat(i < 119 ? 50_000 : 36_630) }));
    const t = setup(notes);
    t.select(notes.map((n) => n.id));
    await t.clipboard.copyToClipboard();
    const length = t.storage.map.get(CLIPBOARD_STORAGE_KEY)!.length;
    expect(length).toBe(6_000_000);
    expect(t.warnings).toEqual([[(length / 1_048_576).toFixed(2), 5]]);
    expect(t.warnings[0]![0]).toBe("5.72");
  });

  it("cuts only the unlocked elements of the selection", async () => {
    const t = setup([note("locked", 0, 0, { locked: true }), note("free")]);
    t.select(["locked", "free"]);
    await t.clipboard.cutToClipboard();
    expect(t.elementsNow().map((e) => e.id)).toEqual(["locked"]);
    expect(readClipboardPayload(t.storage.map.get(CLIPBOARD_STORAGE_KEY)!).elements.map((e) => e.id)).toEqual(["free"]);
  });

  it("ends a copy or cut refused by the storage quota before anything else happens", async () => {
    const t = setup([note("a")]);
    t.storage.setItem = () => {
      throw new DOMException("full", "QuotaExceededError");
    };
    t.select(["a"]);
    await expect(t.clipboard.copyToClipboard()).rejects.toThrow("full");
    await expect(t.clipboard.cutToClipboard()).rejects.toThrow("full");
    expect(t.written).toEqual([]);
    expect(t.elementsNow()).toHaveLength(1);
  });

  it.each([
    ["text that is not JSON", "not json"],
    ["an element that fails the check", JSON.stringify({ v: 1, boardId: null, elements: [{ ...note("a"), width: "wide" }] })],
    ["an image the board store refuses", JSON.stringify([note("ok"), { ...head("i"), type: "image", src: "", originalWidth: 1, originalHeight: 1 }])],
  ])("removes an entry holding %s on paste and keeps the selection", async (_name, text) => {
    const t = setup([note("a")]);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    t.select(["a"]);
    t.storage.map.set(CLIPBOARD_STORAGE_KEY, text);
    await t.clipboard.pasteFromClipboard();
    expect(t.storage.map.has(CLIPBOARD_STORAGE_KEY)).toBe(false);
    expect(t.doc.getState().selectedIds).toEqual(["a"]);
    expect(t.elementsNow().length).toBe(text.includes('"ok"') ? 2 : 1);
  });

  it("pastes a connector with the element at one end attached to the copy and the other end freed beside its element", async () => {
    const connector = {
      ...head("k"), type: "connector",
      startEndpoint: { kind: "attached", elementId: "a", anchor: "right-center" },
      endEndpoint: { kind: "attached", elementId: "b", anchor: "left-center" },
    };
    const t = setup([note("a", 0, 0), note("b", 300, 0), connector]);
    t.select(["a", "k"]);
    await t.clipboard.copyToClipboard();
    await t.clipboard.pasteFromClipboard();
    const [noteCopy, connectorCopy] = t.doc.getState().selectedIds.map(t.byId);
    expect(connectorCopy).toMatchObject({
      startEndpoint: { kind: "attached", elementId: noteCopy!.id },
      endEndpoint: { kind: "free", x: 320, y: 45 },
    });
  });

  it("places the pasted elements' top-left at a given position without advancing the cascade", async () => {
    const t = setup([note("a", 10, 10), note("b", 50, 30)]);
    t.select(["a", "b"]);
    await t.clipboard.copyToClipboard();
    await t.clipboard.pasteFromClipboard({ x: 1000, y: 2000 });
    expect(t.doc.getState().selectedIds.map((id) => [t.byId(id).x, t.byId(id).y])).toEqual([[1000, 2000], [1040, 2020]]);
    await t.clipboard.pasteFromClipboard();
    expect(t.byId(t.doc.getState().selectedIds[0]!).x).toBe(30);
  });

  it("imports an image from the system clipboard instead of the in-app entry, and falls back when reading fails", async () => {
    const image = vi.fn<(p: { x: number; y: number }) => Promise<boolean>>().mockResolvedValueOnce(true).mockRejectedValueOnce(new Error("no image"));
    const t = setup([note("a")], { tryPasteSystemImage: image });
    t.select(["a"]);
    await t.clipboard.copyToClipboard();
    await t.clipboard.pasteFromClipboard();
    expect(image).toHaveBeenCalledWith({ x: 500, y: 400 });
    expect(t.elementsNow()).toHaveLength(1);
    await t.clipboard.pasteFromClipboard();
    expect(t.elementsNow()).toHaveLength(2);
  });

  it("duplicates from the in-app entry even when the system clipboard holds an image, and leaves the system clipboard alone", async () => {
    const image = vi.fn(async () => true);
    const t = setup([note("a")], { tryPasteSystemImage: image });
    t.select(["a"]);
    await t.clipboard.duplicateSelection();
    expect(image).not.toHaveBeenCalled();
    expect(t.written).toEqual([]);
    expect(t.elementsNow()).toHaveLength(2);
    expect(t.byId(t.doc.getState().selectedIds[0]!)).toMatchObject({ x: 20, content: "a" });
  });
});

describe("system clipboard image", () => {
  const png = new File([new Uint8Array([1])], "pasted-image.png", { type: "image/png" });

  it.each([
    [{ rgbaData: new Uint8Array(4), width: 1, height: 1 }, true],
    [{ rgbaData: new Uint8Array(0), width: 1, height: 1 }, false],
    [{ rgbaData: new Uint8Array(4), width: 0, height: 1 }, false],
    [null, false],
  ])("hands %j to the import: %s", async (answer, imported) => {
    const importFiles = vi.fn(async () => undefined);
    const paste = createSystemImagePaster(() => ({ readImage: async () => answer }), importFiles, async () => png);
    expect(await paste({ x: 1, y: 2 })).toBe(imported);
    expect(importFiles).toHaveBeenCalledTimes(imported ? 1 : 0);
    if (imported) expect(importFiles).toHaveBeenCalledWith([png], { position: { x: 1, y: 2 } });
  });

  it("counts an image as pasted even when its import fails", async () => {
    const paste = createSystemImagePaster(
      () => ({ readImage: async () => ({ rgbaData: new Uint8Array(4), width: 1, height: 1 }) }),
      async () => Promise.reject(new Error("store failed")),
      async () => png,
    );
    expect(await paste({ x: 0, y: 0 })).toBe(true);
  });
});
