import { afterEach, describe, expect, it, vi } from "vitest";
import { admitBoardElements, createBoardStore } from "./boardStore";
import { PLACEHOLDER_DATA_URL } from "@/images/sources/dataSrcPolicy";
import { installFakeCore } from "@/app/testing/fakeCore";

afterEach(() => vi.unstubAllGlobals());

const header = { id: "11111111-1111-4111-8111-111111111111", name: "A", createdAt: "", updatedAt: "" };
const note = (id: string, x = 0) => ({ id, type: "note", x, y: 0, width: 200, height: 150, title: "", content: "" });

describe("board store", () => {
  it("admits a board's elements by the element rules and keeps the refused ones aside", () => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const core = installFakeCore();
    const { store, actions } = createBoardStore();
    const todo = { id: "t", type: "todo", x: 0, y: 0, items: [{ id: "i", text: "x", completed: false, indent: 7 }] };
    const emptyImage = { id: "img", type: "image", x: 0, y: 0, src: "" };
    const placeholder = { id: "ph", type: "image", x: 0, y: 0, src: "", isPlaceholder: true };
    const emptySwatch = { id: "sw", type: "swatch", x: 0, y: 0, color: "" };
    actions.loadBoard({ board: header, elements: [todo, emptyImage, placeholder, emptySwatch] });
    const state = store.getState();
    expect(state.elements.map((e) => e.id)).toEqual(["t", "ph"]);
    expect((state.elements[0] as { items: { indent: number }[] }).items[0]!.indent).toBe(3);
    expect(state.droppedAtLoad).toEqual([emptyImage, emptySwatch]);
    expect(console.warn).toHaveBeenCalledWith(expect.stringContaining("[boardStore]"), expect.stringContaining("dropped 2 invalid element(s) of 4"));
    // What a load leaves out is for the developer's console, not the core's log.
    expect(core.logLines()).toEqual([]);
  });

  it("moves without a new check, refuses an invalid change and leaves the list as it was", () => {
    const { store, actions } = createBoardStore();
    actions.loadBoard({ board: header, elements: [note("n")] });
    const before = store.getState().elements;
    actions.updateElement("n", { x: 50, y: 60 });
    expect(store.getState().elements[0]).toMatchObject({ x: 50, y: 60 });
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const moved = store.getState().elements;
    expect(() => actions.updateElement("n", { width: "wide" })).toThrow();
    expect(store.getState().elements).toBe(moved);
    expect(moved).not.toBe(before);
  });

  it("frees a connector end attached to a deleted element at its anchor", () => {
    const { store, actions } = createBoardStore();
    const connector = {
      id: "c",
      type: "connector",
      x: 0,
      y: 0,
      width: 1,
      height: 1,
      startEndpoint: { kind: "attached", elementId: "n", anchor: "right-center" },
      endEndpoint: { kind: "free", x: 500, y: 500 },
    };
    actions.loadBoard({ board: header, elements: [note("n"), connector] });
    actions.selectElements(["n", "c"]);
    actions.deleteElements(["n"]);
    const left = store.getState().elements;
    expect(left.map((e) => e.id)).toEqual(["c"]);
    expect((left[0] as { startEndpoint: unknown }).startEndpoint).toEqual({ kind: "free", x: 200, y: 75 });
    expect(store.getState().selectedIds).toEqual(["c"]);
  });

  it("restores a board's viewport of this run over the one in its file", () => {
    const { store, actions } = createBoardStore();
    const other = { ...header, id: "22222222-2222-4222-8222-222222222222" };
    actions.loadBoard({ board: header, elements: [], viewport: { zoom: 2, panX: 0, panY: 0 } });
    actions.setViewport({ panX: 30 });
    actions.loadBoard({ board: other, elements: [] });
    expect(store.getState().viewport).toEqual({ zoom: 1, panX: 0, panY: 0 });
    actions.loadBoard({ board: header, elements: [], viewport: { zoom: 2, panX: 0, panY: 0 } });
    expect(store.getState().viewport).toEqual({ zoom: 2, panX: 30, panY: 0 });
    expect(store.getState().boardLoadGeneration).toBe(3);
  });

  it("fits the content into the canvas less a tenth on each side, centred, never zoomed in", () => {
    const { store, actions } = createBoardStore();
    actions.setCanvasSize(1000, 800);
    // A grid centred on the origin, as the sample board lays out its pictures.
    const grid = [note("a", -600), { ...note("b", 400), y: -400 }, { ...note("c", -100), y: 250 }];
    actions.loadBoard({ board: header, elements: grid });
    actions.resetViewport();
    const { zoom, panX, panY } = store.getState().viewport;
    expect(zoom).toBeCloseTo(Math.min(800 / 1200, 640 / 800));
    expect([panX, panY]).toEqual([0, 0]);

    actions.loadBoard({ board: { ...header, id: "22222222-2222-4222-8222-222222222222" }, elements: [note("small", 50)] });
    actions.resetViewport();
    expect(store.getState().viewport).toEqual({ zoom: 1, panX: 150, panY: 75 });
  });

  it("fits the content into what a toolbar over the canvas leaves free, at its top or its bottom", () => {
    // A tall column of notes, so that the fit is limited by the height.
    const column = [note("top"), { ...note("bottom"), y: 1200 }];
    const screenSpan = (state: ReturnType<ReturnType<typeof createBoardStore>["store"]["getState"]>) => {
      const { zoom, panY } = state.viewport;
      const toScreen = (y: number) => (y - panY) * zoom + state.canvasSize.height / 2;
      return [toScreen(0), toScreen(1350)];
    };
    for (const cover of [{ top: 70, bottom: 0 }, { top: 0, bottom: 52 }]) {
      const { store, actions } = createBoardStore();
      actions.setCanvasSize(1000, 500);
      actions.setCanvasCover(cover);
      actions.loadBoard({ board: header, elements: column });
      actions.resetViewport();
      const [top, bottom] = screenSpan(store.getState());
      expect(top).toBeCloseTo(cover.top + 50);
      expect(bottom).toBeCloseTo(500 - cover.bottom - 50);
      expect(actions.getFitToContentViewport()).toEqual(store.getState().viewport);
    }
  });

  it("keeps zoom and pan within their limits and switches the canvas mode back and forth", () => {
    const { store, actions } = createBoardStore();
    actions.setZoom(9);
    actions.setPan(250_000, -250_000);
    expect(store.getState().viewport).toEqual({ zoom: 5, panX: 100_000, panY: -100_000 });
    actions.setZoom(0.01);
    expect(store.getState().viewport.zoom).toBe(0.1);
    actions.resetToOrigin();
    expect(store.getState().viewport).toEqual({ zoom: 1, panX: 0, panY: 0 });
    actions.toggleCanvasMode();
    expect(store.getState().canvasMode).toBe("connector-drawing");
    actions.toggleCanvasMode();
    expect(store.getState().canvasMode).toBe("default");
  });
});

describe("admitting a board file's elements", () => {
  it("applies load defaults, clamps texts and drops what cannot be repaired", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { elements: loaded, dropped } = admitBoardElements([
      { id: "a", type: "note", content: "x".repeat(60_000), zIndex: 2 },
      { id: "b", type: "todo", items: Array.from({ length: 600 }, (_, i) => ({ id: `i${i}`, text: "t", completed: false, indent: [2.6, -1, "2"][i % 3] })) },
      { id: "c", type: "image", isPlaceholder: true },
      { id: "d", type: "image" },
      { id: "e", type: "hologram" },
      { id: "f", type: "connector", rotation: 45 },
      { id: "g", type: "swatch" },
    ]);
    expect(loaded.map((e) => e.id)).toEqual(["a", "b", "c", "f"]);
    expect(dropped.map((raw) => (raw as { id: string }).id)).toEqual(["d", "e", "g"]);
    const [a, b, c, f] = loaded as [any, any, any, any];
    expect([a.width, a.height, a.content.length, a.title]).toEqual([200, 150, 50_000, ""]);
    expect(b.items).toHaveLength(500);
    expect(b.items.slice(0, 3).map((i: { indent?: number }) => i.indent)).toEqual([3, 0, undefined]);
    expect([c.src, c.originalWidth, c.width]).toEqual(["", 100, 100]);
    expect([f.rotation, f.startEndpoint]).toEqual([0, { kind: "free", x: 0, y: 0 }]);
    expect(warn).toHaveBeenCalledWith(expect.stringContaining("[boardStore]"), expect.stringContaining("dropped 3 invalid element(s) of 7"));
    warn.mockRestore();
  });
});

const SVG_NS = 'xmlns="http://www.w3.org/2000/svg"';
const base64Url = (svg: string) => `data:image/svg+xml;base64,${btoa(svg)}`;
const decoded = (url: string) => atob(url.slice(url.indexOf(",") + 1));
const hostile = `<svg ${SVG_NS} onclick="window.__ran = 1"><script>window.__ran = 2</script><rect width="10" height="10"/></svg>`;

/** An SVG data URL of exactly `length` characters (base64 without padding). */
function svgUrlOfLength(length: number): string {
  const prefix = "data:image/svg+xml;base64,";
  const head = `<svg ${SVG_NS}><rect width="4" height="4"/><desc>`;
  const tail = "</desc></svg>";
  const bytes = Math.floor(((length - prefix.length) * 3) / 4);
  return prefix + btoa(head + "a".repeat(bytes - head.length - tail.length) + tail).replace(/=+$/, "");
}

describe("the board store's source policy", () => {
  const image = (id: string, src: string) => ({ id, type: "image", x: 0, y: 0, width: 10, height: 10, src });

  it("gives one board load a budget: of nine 250,000-character SVGs the ninth becomes the placeholder, with one warning", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    warn.mockClear();
    const core = installFakeCore();
    const big = svgUrlOfLength(250_000);
    const { store, actions } = createBoardStore();
    actions.loadBoard({ board: header, elements: Array.from({ length: 9 }, (_, i) => image(`i${i}`, big)) });
    const srcs = store.getState().elements.map((e) => (e as { src: string }).src);
    expect(srcs).toHaveLength(9);
    expect(srcs.slice(0, 8).every((s) => s.startsWith("data:image/svg+xml;base64,") && decoded(s).includes("<rect"))).toBe(true);
    expect(srcs[8]).toBe(PLACEHOLDER_DATA_URL);
    expect(warn).toHaveBeenCalledTimes(1);
    expect(core.logLines()).toHaveLength(1);
    expect(core.logLines()[0]!.message).toBe(
      "[dataSrcPolicy] 1 SVG src(s) exceeded the 2097152-byte per-load sanitize budget and were replaced with a placeholder. The elements and their layout are intact. See #2375.",
    );

    // Added afterwards, outside a load, the same element is sanitized.
    actions.addElement(image("later", big));
    expect(store.getState().elements.at(-1)).toMatchObject({ id: "later" });
    expect((store.getState().elements.at(-1) as { src: string }).src).not.toBe(PLACEHOLDER_DATA_URL);
  });

  it("cleans hostile sources that arrive by load, add, upsert and update", () => {
    const { store, actions } = createBoardStore();
    const dirty = base64Url(hostile);
    const clean = (id: string) => {
      const el = store.getState().elements.find((e) => e.id === id) as { src: string };
      expect(decoded(el.src), id).not.toMatch(/script|onclick/);
    };
    actions.loadBoard({ board: header, elements: [image("loaded", dirty), image("plain", "a.png")] });
    clean("loaded");
    actions.addElement(image("added", dirty));
    clean("added");
    actions.upsertElement(image("plain", dirty));
    clean("plain");
    actions.addElement(image("updated", "b.png"));
    actions.updateElement("updated", { src: dirty });
    clean("updated");
    actions.updateElements({ added: { src: dirty, width: 20 } });
    clean("added");
  });
});
