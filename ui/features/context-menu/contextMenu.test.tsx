import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { boardStore } from "@/boards/store/boardStore";
import { editing } from "@/features/editors/editing";
import { closeCropEditor, useCropEditorStore } from "@/features/images/cropEditorStore";
import { contextMenuSlotColors } from "@/elements/colors/resolve";
import { buildCanvasMenu, offersCanvasMenu, type CanvasMenuContext } from "./canvasMenu";
import { buildElementMenu } from "./elementMenu";
import { ContextMenu, groupMenuItems, menuPosition } from "./ContextMenu";
import { menuItemsFor } from "./extension";
import type { MenuItem } from "./types";

const board = { id: "11111111-1111-4111-8111-111111111111", name: "Board", createdAt: "", updatedAt: "" };
const base = { x: 0, y: 0, width: 100, height: 100, rotation: 0, zIndex: 1 };
const note = (id: string, extra: object = {}) => ({ ...base, id, type: "note", title: "", content: "x", ...extra });
const image = (id: string, extra: object = {}) => ({ ...base, id, type: "image", src: "a.png", originalWidth: 200, originalHeight: 100, ...extra });
const todo = (id: string, items: boolean[], extra: object = {}) => ({
  ...base, id, type: "todo", items: items.map((completed, i) => ({ id: `${id}-${i}`, text: "t", completed })), ...extra,
});
const connector = (id: string, extra: object = {}) => ({
  ...base, id, type: "connector", height: 0, startEndpoint: { kind: "free", x: 0, y: 0 }, endEndpoint: { kind: "free", x: 100, y: 0 }, ...extra,
});

function open(elements: unknown[], selected: string[] = [], readOnly = false) {
  boardStore.reset();
  boardStore.actions.loadBoard({ board, elements });
  if (readOnly) boardStore.actions.setSharedBoardAccess({ accessLevel: "view" });
  boardStore.actions.selectElements(selected);
}
const state = () => boardStore.store.getState();
const el = (id: string) => state().elements.find((e) => e.id === id) as Record<string, unknown> | undefined;
const labels = (items: readonly MenuItem[]) => items.map((i) => (i.separator ? `| ${i.label}` : i.label));
const item = (items: readonly MenuItem[], label: string) => {
  const found = items.find((i) => i.label === label);
  if (!found) throw new Error(`no item ${label} in ${labels(items).join(", ")}`);
  return found;
};
const elementMenu = (id: string, extra: { writeText?: (t: string) => Promise<void> } = {}) =>
  buildElementMenu(state().elements.find((e) => e.id === id)!, state().selectedIds, { theme: "light", ...extra });

beforeEach(() => {
  editing.actions.closeAll();
  closeCropEditor();
});
afterEach(() => vi.restoreAllMocks());

describe("canvas menu", () => {
  const ctx = (over: Partial<CanvasMenuContext>): CanvasMenuContext => ({
    editable: true, hasElements: true, hasSelection: false, connectorMode: false, arrangeableCount: 2, position: { x: 5, y: 6 }, ...over,
  });
  const tools = ["Add Note", "Add Todo", "Add Swatch", "Add Column", "Add Link"];

  it.each<[string, Partial<CanvasMenuContext>, string[]]>([
    ["an editable board with arrangeable elements", {}, [...tools, "Connector", "Add Image", "| Auto-arrange board", "Spread out board", "Shuffle layout", "| Export"]],
    ["connector mode on", { connectorMode: true }, [...tools, "Connector (on)", "Add Image", "| Export"]],
    ["a selection", { hasSelection: true }, [...tools, "Connector", "Add Image", "| Export"]],
    ["one arrangeable element", { arrangeableCount: 1 }, [...tools, "Connector", "Add Image", "| Export"]],
    ["an empty board", { hasElements: false, arrangeableCount: 0 }, [...tools, "Connector", "Add Image"]],
    ["a read-only board", { editable: false }, ["Export"]],
  ])("%s", (_name, over, expected) => {
    expect(labels(buildCanvasMenu(ctx(over)))).toEqual(expected);
  });

  it("creates at the clicked point through the toolbar event and arranges the board", () => {
    const heard: Array<[string, unknown]> = [];
    const listen = (name: string) => (e: Event) => heard.push([name, (e as CustomEvent).detail]);
    const onTool = listen("tool"), onArrange = listen("arrange");
    document.addEventListener("plixta:toolbar-tool", onTool);
    document.addEventListener("plixta:arrange", onArrange);
    const items = buildCanvasMenu(ctx({}));
    item(items, "Add Note").action!();
    item(items, "Connector").action!();
    item(items, "Shuffle layout").action!();
    item(items, "Export").action!();
    document.removeEventListener("plixta:toolbar-tool", onTool);
    document.removeEventListener("plixta:arrange", onArrange);
    expect(heard).toEqual([
      ["tool", { toolId: "note", position: { x: 5, y: 6 } }],
      ["tool", { toolId: "connector" }],
      ["arrange", { mode: "auto-arrange", scope: "board", shuffle: true }],
      ["tool", { toolId: "export" }],
    ]);
  });

  it("opens only with a toolbar, on a board that is editable or holds elements", () => {
    expect(offersCanvasMenu(true, true, false)).toBe(true);
    expect(offersCanvasMenu(true, false, true)).toBe(true);
    expect(offersCanvasMenu(true, false, false)).toBe(false);
    expect(offersCanvasMenu(false, true, true)).toBe(false);
  });
});

describe("element menu", () => {
  it("gives an image its items, then arrange items for two selected, then the common items", () => {
    open([image("a"), image("b")], ["a", "b"]);
    expect(labels(elementMenu("a"))).toEqual([
      "Rotate 90° CW", "Rotate 90° CCW", "Reset Rotation", "Mirror Horizontal", "Mirror Vertical", "Reset Size",
      "| Reload Image", "| Crop…", "| Add Title",
      "| Align Left", "Align Center", "Align Right", "Align Top", "Align Middle", "Align Bottom", "Spread Out", "Auto-arrange", "Shuffle layout",
      "Opacity 100%", "| Lock", "Bring to Front", "Bring Forward", "Send Backward", "Send to Back", "| Delete",
    ]);
  });

  it("offers distribution from three arrangeable elements, and none of it for a locked partner", () => {
    open([note("a"), note("b"), note("c")], ["a", "b", "c"]);
    expect(labels(elementMenu("a"))).toContain("Distribute Vertically");
    open([note("a"), note("b", { locked: true })], ["a", "b"]);
    expect(labels(elementMenu("a"))).not.toContain("| Align Left");
    expect(labels(elementMenu("b"))).not.toContain("| Delete");
    expect(labels(elementMenu("b"))).toContain("| Unlock");
  });

  it("leaves placeholders without reload and crop, and resets a crop keeping the visible part in place", () => {
    open([image("p", { isPlaceholder: true, src: "" }), image("c", { x: 100, y: 50, width: 50, height: 100, crop: { x: 0.5, y: 0, width: 0.5, height: 1 } })], ["c"]);
    expect(labels(elementMenu("p"))).not.toContain("| Reload Image");
    expect(labels(elementMenu("p"))).not.toContain("| Crop…");
    const items = elementMenu("c");
    item(items, "Crop…").action!();
    expect(useCropEditorStore.getState().imageId).toBe("c");
    item(items, "Reset Crop").action!();
    expect(el("c")).toMatchObject({ x: 50, y: 50, width: 100, height: 100 });
    expect(el("c")?.crop).toBeUndefined();
  });

  it("resets an image to its natural size and edits or removes a title", () => {
    open([image("a", { width: 10, height: 10, title: "Sky" })], ["a"]);
    const items = elementMenu("a");
    item(items, "Reset Size").action!();
    expect([el("a")?.width, el("a")?.height]).toEqual([200, 100]);
    item(items, "Edit Title").action!();
    expect(editing.store.getState().editingTitle?.id).toBe("a");
    item(items, "Remove Title").action!();
    expect(el("a")?.title).toBeUndefined();
  });

  it("sets a note's colour and slot from its palette item", () => {
    open([note("n")], ["n"]);
    const second = contextMenuSlotColors("note", "light")[1]!;
    expect(second.label).toBe("Color 2");
    const items = elementMenu("n");
    expect(item(items, "Color 2")).toMatchObject({ layout: "grid", iconColor: second.background });
    item(items, "Color 2").action!();
    expect(el("n")).toMatchObject({ color: second.background, colorSlotIndex: 1 });
  });

  it.each<[string, boolean[], string[]]>([
    ["some done", [true, false], ["| Mark All Complete", "Clear Completed Items", "| Clear All Completed Todos", "| Add Title"]],
    ["all done", [true, true], ["| Mark All Incomplete", "Clear Completed Items", "| Clear All Completed Todos", "| Add Title"]],
    ["none done", [false], ["| Mark All Complete", "| Clear All Completed Todos", "| Add Title"]],
  ])("gives a to-do with %s its item entries after its colours", (_name, done, expected) => {
    open([todo("t", done)], ["t"]);
    const colours = contextMenuSlotColors("todo", "light").map((slot) => slot.label);
    const menu = labels(elementMenu("t"));
    expect(menu.slice(0, colours.length)).toEqual(colours);
    expect(menu.slice(colours.length, colours.length + expected.length)).toEqual(expected);
  });

  it("marks every item of a to-do complete, then incomplete", () => {
    open([todo("t", [true, false, false])], ["t"]);
    item(elementMenu("t"), "Mark All Complete").action!();
    expect((el("t")?.items as { completed: boolean }[]).map((i) => i.completed)).toEqual([true, true, true]);
    item(elementMenu("t"), "Mark All Incomplete").action!();
    expect((el("t")?.items as { completed: boolean }[]).map((i) => i.completed)).toEqual([false, false, false]);
  });

  it("copies a swatch's colour and logs a failed copy; without clipboard writing there is no copy item", async () => {
    open([{ ...base, id: "s", type: "swatch", color: "#336699" }], ["s"]);
    expect(labels(elementMenu("s")).slice(0, 3)).toEqual(["Pick Color", "| Edit Color", "| Add Title"]);
    const writeText = vi.fn(async () => {
      throw new Error("denied");
    });
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const items = elementMenu("s", { writeText });
    expect(labels(items).slice(0, 3)).toEqual(["Pick Color", "Edit Color", "| Copy Color"]);
    item(items, "Copy Color").action!();
    expect(writeText).toHaveBeenCalledWith("#336699");
    await vi.waitFor(() => expect(error.mock.calls.flat().join(" ")).toContain("Failed to copy copy color:"));
  });

  it.each<[string, object, string[]]>([
    ["a board link with a target", { linkType: "board", targetBoardId: "b1" }, ["Edit Link", "Go to Board", "| Copy Board ID"]],
    ["a board link without one", { linkType: "board" }, ["Edit Link"]],
    ["a web link", { linkType: "url", url: "https://example.org" }, ["Edit Link", "Open URL", "| Copy URL"]],
  ])("gives %s its link items", (_name, extra, expected) => {
    open([{ ...base, id: "l", type: "link", label: "L", ...extra }], ["l"]);
    expect(labels(elementMenu("l", { writeText: async () => undefined })).slice(0, expected.length)).toEqual(expected);
  });

  it("ticks a connector's current styles, counting absent values as the defaults, and sets a colour", () => {
    open([connector("c")], ["c"]);
    const items = elementMenu("c");
    const ticked = labels(items).filter((l) => l.endsWith(" ✓"));
    expect(ticked).toEqual(["Default ✓", "Normal (2px) ✓", "Solid ✓", "Arrow at End ✓"]);
    expect(item(items, "Default ✓").iconColor).toBe("#888888");
    expect(labels(items)).toContain("| Switch to Curve");
    item(items, "Red").action!();
    expect(el("c")?.lineColor).toBe("#EF4444");
    item(elementMenu("c"), "Default").action!();
    expect(el("c")?.lineColor).toBeUndefined();
  });

  it("sets opacity live, deletes only the element clicked, and flips only its lock", () => {
    open([note("a", { opacity: 7 }), note("b")], ["a", "b"]);
    const items = elementMenu("a");
    expect(item(items, "Opacity 100%").slider).toMatchObject({ value: 1, min: 0, max: 1, step: 0.05 });
    item(items, "Opacity 100%").slider!.onChange(0.35);
    expect(el("a")?.opacity).toBe(0.35);
    item(items, "Lock").action!();
    expect([el("a")?.locked, el("b")?.locked]).toEqual([true, undefined]);
    item(elementMenu("b"), "Delete").action!();
    expect(state().elements.map((e) => e.id)).toEqual(["a"]);
  });

  it("is empty on a read-only board", () => {
    open([note("a")], ["a"], true);
    const a = state().elements[0]!;
    expect(menuItemsFor({ x: 0, y: 0, element: a, canvasPosition: { x: 0, y: 0 } })).toEqual([]);
    expect(labels(menuItemsFor({ x: 0, y: 0, element: null, canvasPosition: { x: 0, y: 0 } }))).toEqual(["Export"]);
  });
});

describe("menu component", () => {
  const list = (label: string, extra: Partial<MenuItem> = {}): MenuItem => ({ label, action: vi.fn(), ...extra });

  it("starts a group at every change of layout and at every divider", () => {
    const groups = groupMenuItems([list("a"), list("b", { layout: "grid" }), list("c", { layout: "grid" }), list("d", { layout: "grid", separator: true }), list("e")]);
    expect(groups.map((g) => [g.layout, g.separator, g.items.map((i) => i.label).join("")])).toEqual([
      ["list", false, "a"], ["grid", false, "bc"], ["grid", true, "d"], ["list", false, "e"],
    ]);
  });

  it.each<[string, [number, number, number], { left: number; top: number }]>([
    ["inside the window", [100, 100, 3], { left: 100, top: 100 }],
    ["past the right edge", [990, 100, 3], { left: 824, top: 100 }],
    ["past the bottom", [100, 700, 5], { left: 100, top: 568 }],
    ["left of the window", [-20, -5, 1], { left: 0, top: 0 }],
  ])("keeps the menu on screen when opened %s", (_name, [x, y, n], expected) => {
    expect(menuPosition(x, y, n, { width: 1024, height: 768 })).toEqual(expected);
  });

  it("runs a chosen item and closes, but swallows a release that did not start inside", () => {
    const onClose = vi.fn();
    const copy = list("Copy");
    render(<ContextMenu x={10} y={10} items={[copy, list("Red", { layout: "grid", iconColor: "#EF4444" })]} onClose={onClose} />);
    const button = screen.getByRole("menuitem", { name: "Copy" });
    fireEvent.pointerUp(button);
    fireEvent.click(button);
    expect(copy.action).not.toHaveBeenCalled();
    fireEvent.pointerDown(button);
    fireEvent.pointerUp(button);
    fireEvent.click(button);
    expect(copy.action).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("menuitem", { name: "Red" }).title).toBe("Red");
  });

  it("keeps the slider focused while its value, and so the item's label, changes", () => {
    const onChange = vi.fn();
    const opacity = (value: number): MenuItem => ({
      label: `Opacity ${Math.round(value * 100)}%`,
      layout: "slider",
      slider: { value, min: 0, max: 1, step: 0.05, ariaLabel: "Opacity", formatLabel: (v) => `Opacity ${Math.round(v * 100)}%`, onChange },
    });
    globalThis.ResizeObserver ??= class {
      observe() {}
      unobserve() {}
      disconnect() {}
    } as unknown as typeof ResizeObserver;
    const view = render(<ContextMenu x={0} y={0} items={[opacity(1)]} onClose={() => {}} />);
    const slider = screen.getByRole("slider");
    slider.focus();
    fireEvent.keyDown(slider, { key: "ArrowLeft" });
    expect(onChange).toHaveBeenLastCalledWith(0.95);
    // The page rebuilds the items from the changed element.
    view.rerender(<ContextMenu x={0} y={0} items={[opacity(0.95)]} onClose={() => {}} />);
    expect(document.activeElement).toBe(slider);
    fireEvent.keyDown(slider, { key: "ArrowLeft" });
    expect(onChange).toHaveBeenLastCalledWith(0.9);
  });

  it("closes on a press outside and on Escape, and shows nothing for no items", () => {
    const onClose = vi.fn();
    const view = render(<ContextMenu x={0} y={0} items={[list("a")]} onClose={onClose} />);
    fireEvent.pointerDown(document.body);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(2);
    view.unmount();
    render(<ContextMenu x={0} y={0} items={[]} onClose={onClose} />);
    expect(screen.queryByTestId("context-menu")).toBeNull();
  });
});
