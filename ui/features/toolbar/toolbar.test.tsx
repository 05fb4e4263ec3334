import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { boardStore } from "@/boards/store/boardStore";
import { resetCreationStagger } from "@/elements/create";
import { editing } from "@/features/editors/editing";
import { parseToolbarToolRequest } from "@/features/actions/tools";
import { BoardToolbar } from "./BoardToolbar";
import { TOOLBAR_COLLAPSED_KEY } from "./collapsedState";
import { isToolbarPresent } from "./presence";

const importImageFiles = vi.hoisted(() => vi.fn(async (_files: File[]) => undefined));
vi.mock("@/images/import", async (original) => ({ ...(await original<object>()), importImageFiles }));

const board = { id: "11111111-1111-4111-8111-111111111111", name: "Moodboard", createdAt: "", updatedAt: "" };
const note = (id: string) => ({ id, type: "note", x: 0, y: 0, width: 200, height: 100, rotation: 0, zIndex: 1, title: "", content: "x" });

function open(elements: unknown[] = [], readOnly = false) {
  boardStore.reset();
  boardStore.actions.loadBoard({ board, elements });
  if (readOnly) boardStore.actions.setSharedBoardAccess({ accessLevel: "view" });
}

const state = () => boardStore.store.getState();
const toolEvent = (detail: unknown) => act(() => void document.dispatchEvent(new CustomEvent("plixta:toolbar-tool", { detail })));

beforeEach(() => {
  editing.actions.closeAll();
  importImageFiles.mockClear();
  resetCreationStagger();
  localStorage.clear();
});
afterEach(() => vi.restoreAllMocks());

describe("toolbar buttons", () => {
  it("names every tool with its hint and shows the connector toggle as pressed in connector mode", () => {
    open([note("a")]);
    render(<BoardToolbar />);
    const names = screen.getAllByRole("button").map((b) => b.getAttribute("aria-label"));
    expect(names).toEqual([
      "Add Note (N)", "Add Todo (T)", "Add Swatch (S)", "Add Column (C)", "Add Link (K)", "Connector (J)", "Add Image (I)", "Export board", "Collapse toolbar",
    ]);
    const connector = screen.getByRole("button", { name: "Connector (J)" });
    expect(connector.getAttribute("aria-pressed")).toBe("false");
    fireEvent.click(connector);
    expect(state().canvasMode).toBe("connector-drawing");
    expect(connector.getAttribute("aria-pressed")).toBe("true");
  });

  it("creates a note from its button and opens the to-do editor after creating a to-do", () => {
    open();
    render(<BoardToolbar />);
    fireEvent.click(screen.getByRole("button", { name: "Add Note (N)" }));
    expect(editing.isEditing()).toBe(false);
    fireEvent.click(screen.getByRole("button", { name: "Add Todo (T)" }));
    expect(state().elements.map((el) => el.type)).toEqual(["note", "todo"]);
    expect(editing.store.getState().editingTodo?.id).toBe(state().elements[1]!.id);
  });

  it("disables the tools on a read-only board and export on an empty one", () => {
    open([], true);
    render(<BoardToolbar />);
    expect(screen.getByRole("button", { name: "Add Note (N)" })).toHaveProperty("disabled", true);
    expect(screen.getByRole("button", { name: "Export board" })).toHaveProperty("disabled", true);
  });

  it("counts as present for the canvas menu while mounted", () => {
    open();
    const view = render(<BoardToolbar />);
    expect(isToolbarPresent()).toBe(true);
    view.unmount();
    expect(isToolbarPresent()).toBe(false);
  });
});

describe("the toolbar-tool event", () => {
  it("creates at the given point, and opens export with the board's name", () => {
    open([note("a")]);
    const requests: unknown[] = [];
    const onExport = (e: Event) => requests.push((e as CustomEvent).detail);
    document.addEventListener("plixta:export-board", onExport);
    render(<BoardToolbar />);
    toolEvent({ toolId: "swatch", position: { x: 321, y: -40 } });
    expect(state().elements.at(-1)).toMatchObject({ type: "swatch", x: 321, y: -40 });
    toolEvent({ toolId: "export" });
    document.removeEventListener("plixta:export-board", onExport);
    expect(requests).toEqual([{ boardName: "Moodboard" }]);
  });

  it("runs no tool on a read-only board", () => {
    open([note("a")], true);
    render(<BoardToolbar />);
    toolEvent({ toolId: "note" });
    expect(state().elements).toHaveLength(1);
  });

  it.each<[string, unknown, boolean]>([
    ["a tool without a position", { toolId: "note" }, true],
    ["export", { toolId: "export" }, true],
    ["a finite position", { toolId: "link", position: { x: 1, y: 2 } }, true],
    ["an x that is not a number", { toolId: "note", position: { x: "1", y: 2 } }, false],
    ["an infinite y", { toolId: "note", position: { x: 1, y: Infinity } }, false],
    ["a position that is not an object", { toolId: "note", position: 5 }, false],
    ["an unknown tool", { toolId: "eraser" }, false],
    ["no detail", null, false],
  ])("%s", (_name, detail, accepted) => {
    expect(parseToolbarToolRequest(detail) !== null).toBe(accepted);
  });
});

describe("collapsing", () => {
  it("persists the state on every toggle and reads it when first shown", () => {
    open();
    const first = render(<BoardToolbar />);
    fireEvent.click(screen.getByRole("button", { name: "Collapse toolbar" }));
    expect(localStorage.getItem(TOOLBAR_COLLAPSED_KEY)).toBe("true");
    expect(screen.getByRole("toolbar").getAttribute("aria-label")).toBe("Toolbar (collapsed)");
    expect(screen.queryByRole("button", { name: "Add Note (N)" })).toBeNull();
    first.unmount();
    render(<BoardToolbar />);
    expect(screen.getByRole("button", { name: "Expand toolbar" })).toBeTruthy();
  });

  it.each(["yes", "{", "1"])("treats the stored value %s as expanded", (stored) => {
    localStorage.setItem(TOOLBAR_COLLAPSED_KEY, stored);
    open();
    render(<BoardToolbar />);
    expect(screen.getByRole("toolbar").getAttribute("aria-label")).toBe("Element creation tools");
  });
});

describe("placement and scrolling", () => {
  it("runs along the bottom edge in a narrow window, without the collapse tab", () => {
    const wide = window.matchMedia;
    window.matchMedia = ((query: string) => ({ ...wide(query), matches: query === "(max-width: 767px)" })) as typeof window.matchMedia;
    try {
      open();
      render(<BoardToolbar />);
      expect(screen.getByTestId("element-toolbar").dataset.placement).toBe("bottom-bar");
      expect(screen.queryByRole("button", { name: "Collapse toolbar" })).toBeNull();
    } finally {
      window.matchMedia = wide;
    }
  });

  it("shows a scroll arrow for each side with more than 2 px hidden and scrolls 150 px per click", () => {
    open();
    render(<BoardToolbar />);
    const row = screen.getByTestId("toolbar-tool-row");
    const scrollBy = vi.fn();
    Object.defineProperties(row, { scrollWidth: { value: 600 }, clientWidth: { value: 300 }, scrollLeft: { value: 2, writable: true } });
    row.scrollBy = scrollBy as typeof row.scrollBy;
    fireEvent.scroll(row);
    expect(screen.queryByRole("button", { name: "Scroll tools left" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Scroll tools right" }));
    expect(scrollBy).toHaveBeenCalledWith({ left: 150, behavior: "smooth" });
    row.scrollLeft = 299;
    fireEvent.scroll(row);
    expect(screen.queryByRole("button", { name: "Scroll tools right" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Scroll tools left" }));
    expect(scrollBy).toHaveBeenLastCalledWith({ left: -150, behavior: "smooth" });
  });
});

describe("the image picker", () => {
  it("hands the chosen files to the image import and clears the input; the upload event clicks it", async () => {
    open();
    render(<BoardToolbar />);
    const input = screen.getByTestId("toolbar-image-input") as HTMLInputElement;
    const clicked = vi.spyOn(input, "click").mockImplementation(() => undefined);
    act(() => void document.dispatchEvent(new CustomEvent("plixta:trigger-image-upload")));
    fireEvent.click(screen.getByRole("button", { name: "Add Image (I)" }));
    expect(clicked).toHaveBeenCalledTimes(2);
    const files = [new File(["x"], "a.png"), new File(["y"], "b.txt")];
    fireEvent.change(input, { target: { files } });
    await vi.waitFor(() => expect(importImageFiles).toHaveBeenCalledWith(files));
  });
});
