import { StrictMode } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import type { Board } from "@/app/records/board";
import { boardStore } from "@/boards/store/boardStore";
import { createMemoryBoardDocument } from "@/elements/document";
import type { CanvasElement } from "@/elements/schema";
import { editing, openColumnTitleEditor, openNoteEditor, openTitleEditor, openTodoEditor } from "./index";
import { EditorsOverlay } from "./EditorsOverlay";
import { handleCanvasDoubleClick, handleEditElement, type EditorOpeners } from "./startEditing";
import { registerSaveBeforeSwitch, runSaveBeforeLeaving, runSaveBeforeSwitch } from "@/app/hooks/saveBeforeSwitch";
import { DRAFT_KEY, UNSAVED_KEY } from "./keepTypedText";

globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
} as unknown as typeof ResizeObserver;

const head = (id: string, y = 0) => ({ id, x: 0, y, width: 300, height: 100, rotation: 0, zIndex: 1 });
const elements = [
  { ...head("n1"), type: "note", title: "", content: "Double-click to edit" },
  { ...head("t1", 200), type: "todo", height: 112, items: [{ id: "a", text: "one", completed: false }, { id: "b", text: "two", completed: true }, { id: "c", text: "three", completed: false, indent: 1 }] },
  { ...head("c1", 400), type: "column", title: "Ideas", children: [], padding: 16, titleFontSize: 18 },
  { ...head("i1", 700), type: "image", src: "asset://x.png", originalWidth: 10, originalHeight: 10 },
];

const el = (id: string) => boardStore.document.getState().elements.find((e) => e.id === id) as (CanvasElement & Record<string, unknown>) | undefined;

beforeEach(() => {
  act(() => {
    boardStore.actions.loadBoard({ board: { id: "b1", name: "Board" } as Board, elements, viewport: { zoom: 1, panX: 0, panY: 0 } });
    editing.actions.closeAll();
  });
});

describe("note editor", () => {
  it("formats with the markup keys and saves on Escape", () => {
    act(() => openNoteEditor("n1"));
    render(<EditorsOverlay />);
    const area = screen.getByLabelText("Note content") as HTMLTextAreaElement;
    expect(document.activeElement).toBe(area);
    expect(area.value).toBe("");
    fireEvent.change(area, { target: { value: "a word b" } });
    area.setSelectionRange(2, 6);
    fireEvent.keyDown(area, { key: "b", ctrlKey: true });
    expect(area.value).toBe("a **word** b");
    // The selection is in place as soon as the key is handled, before any frame.
    expect([area.selectionStart, area.selectionEnd]).toEqual([4, 8]);
    area.setSelectionRange(8, 8);
    fireEvent.keyDown(area, { key: "b", ctrlKey: true });
    expect([area.value, area.selectionStart]).toEqual(["a **word** b", 10]);
    fireEvent.keyDown(area, { key: "Escape" });
    expect(el("n1")!.content).toBe("a **word** b");
    expect(screen.queryByLabelText("Note content")).toBeNull();
  });

  it("puts the caret at the clicked character, also under strict mode's repeated effects", () => {
    act(() => boardStore.document.updateElement("n1", { content: "hello world" }));
    // Without a drawing context the measurer estimates 9.6 px per character.
    act(() => openNoteEditor("n1", { x: 12 + 9.6 * 3 + 1, y: 14 }));
    render(
      <StrictMode>
        <EditorsOverlay />
      </StrictMode>,
    );
    const area = screen.getByLabelText("Note content") as HTMLTextAreaElement;
    expect([area.selectionStart, area.selectionEnd]).toEqual([3, 3]);
  });

  it("shows the core's message for a '<' and saves nothing", () => {
    act(() => openNoteEditor("n1"));
    render(<EditorsOverlay />);
    const area = screen.getByLabelText("Note content");
    fireEvent.change(area, { target: { value: "x < y" } });
    expect(screen.getByRole("alert").textContent).toBe("A note cannot contain the less-than sign (<) or the greater-than sign (>)");
    fireEvent.keyDown(area, { key: "Escape" });
    expect(el("n1")!.content).toBe("Double-click to edit");
    expect(screen.getByLabelText("Note content")).toBeTruthy();
  });

  it("keeps editing while the focus is in the formatting toolbar", () => {
    vi.useFakeTimers();
    try {
      act(() => openNoteEditor("n1"));
      render(<EditorsOverlay />);
      const area = screen.getByLabelText("Note content");
      const bold = screen.getByRole("button", { name: "Bold" });
      fireEvent.blur(area, { relatedTarget: bold });
      act(() => void vi.advanceTimersByTime(100));
      expect(editing.store.getState().editingNote).not.toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("to-do editor", () => {
  it("names its items, adds on Enter, removes on Backspace and saves when the focus leaves", () => {
    act(() => openTodoEditor("t1", { focusIndex: 2 }));
    render(
      <>
        <EditorsOverlay />
        <button>outside</button>
      </>,
    );
    expect(screen.getAllByRole("textbox").map((t) => t.getAttribute("aria-label"))).toEqual(["Todo item 1", "Todo item 2 (completed)", "Todo item 3 (indented level 1)"]);
    const third = screen.getByLabelText("Todo item 3 (indented level 1)") as HTMLTextAreaElement;
    expect(document.activeElement).toBe(third);
    third.setSelectionRange(5, 5);
    fireEvent.keyDown(third, { key: "Enter" });
    const fourth = screen.getByLabelText("Todo item 4") as HTMLTextAreaElement;
    expect(document.activeElement).toBe(fourth);
    expect((el("t1")!.items as unknown[]).length).toBe(4);
    fireEvent.keyDown(fourth, { key: "Backspace" });
    expect((el("t1")!.items as unknown[]).length).toBe(3);
    const first = screen.getByLabelText("Todo item 1");
    fireEvent.change(first, { target: { value: "first" } });
    fireEvent.blur(first, { relatedTarget: screen.getByText("outside") });
    expect((el("t1")!.items as Array<{ text: string }>).map((i) => i.text)).toEqual(["first", "two", "three"]);
    expect(screen.queryByTestId("todo-editor")).toBeNull();
  });
});

describe("column title and title dialog", () => {
  it("renames a column on Enter", () => {
    act(() => openColumnTitleEditor("c1"));
    render(<EditorsOverlay />);
    const input = screen.getByLabelText("Column title") as HTMLInputElement;
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, 5]);
    fireEvent.change(input, { target: { value: "Moods" } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(el("c1")!.title).toBe("Moods");
  });

  it("adds an image title through the dialog", () => {
    act(() => openTitleEditor("i1"));
    render(<EditorsOverlay />);
    expect(screen.getByText("Add Title")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Title"), { target: { value: "Sunset" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(el("i1")!.title).toBe("Sunset");
  });

  it("opens the title dialog with the field focused and an existing title selected", () => {
    act(() => boardStore.document.updateElement("i1", { title: "Dusk" }));
    act(() => openTitleEditor("i1"));
    render(<EditorsOverlay />);
    expect(screen.getByText("Edit Title")).toBeTruthy();
    const field = screen.getByLabelText("Title") as HTMLInputElement;
    expect(document.activeElement).toBe(field);
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, 4]);
  });
});

describe("starting to edit from the canvas", () => {
  const doc = createMemoryBoardDocument({
    elements: [...elements, { ...head("s1", 900), type: "swatch", color: "#abcdef" }, { ...head("l1", 1000), type: "link", linkType: "board", label: "L", targetBoardId: "b2" }, { ...head("locked", 1200), type: "note", title: "", content: "", locked: true }],
  });
  const calls: string[] = [];
  const open: EditorOpeners = {
    openNote: (id) => calls.push(`note:${id}`),
    openTodoAt: (id) => calls.push(`todoAt:${id}`),
    openTodo: (id, o) => calls.push(`todo:${id}:${o?.focusIndex}`),
    openColumnTitle: (id) => calls.push(`column:${id}`),
    startColorPicking: (id) => calls.push(`pick:${id}`),
    followLink: (id) => calls.push(`follow:${id}`),
  };
  const find = (id: string) => doc.getState().elements.find((e) => e.id === id)!;

  it.each([
    ["n1", 10, ["note:n1"]],
    ["t1", 210, ["todoAt:t1"]],
    ["c1", 436, ["column:c1"]],
    ["c1", 437, []],
    ["s1", 910, ["pick:s1"]],
    ["l1", 1010, ["follow:l1"]],
    ["i1", 710, []],
    ["locked", 1210, []],
  ])("a double-click on %s at y %d opens %j", (id, y, expected) => {
    calls.length = 0;
    handleCanvasDoubleClick(doc, open, { x: 10, y }, find(id));
    expect(calls).toEqual(expected);
  });

  it("on a read-only board only links react", () => {
    const ro = createMemoryBoardDocument({ elements: doc.getState().elements, readOnly: true });
    calls.length = 0;
    handleCanvasDoubleClick(ro, open, { x: 10, y: 10 }, find("n1"));
    handleCanvasDoubleClick(ro, open, { x: 10, y: 1010 }, find("l1"));
    handleEditElement(ro, open, "n1");
    expect(calls).toEqual(["follow:l1"]);
  });

  it("click-to-edit opens note content, the first to-do item and column titles", () => {
    calls.length = 0;
    for (const id of ["n1", "t1", "c1", "i1", "s1", "l1"]) handleEditElement(doc, open, id);
    expect(calls).toEqual(["note:n1", "todo:t1:0", "column:c1"]);
  });
});

describe("typed text when the board is left", () => {
  // The board loaded again (as after a reload), which closes its editors.
  const reload = () => act(() => boardStore.actions.loadBoard({ board: { id: "b1", name: "Board" } as Board, elements, viewport: { zoom: 1, panX: 0, panY: 0 } }));

  it("commits the open editor before another board opens; a refused text stops the switch", async () => {
    render(<EditorsOverlay />);
    act(() => openNoteEditor("n1"));
    const area = screen.getByLabelText("Note content");
    fireEvent.change(area, { target: { value: "Budget < 100" } });
    await expect(runSaveBeforeSwitch()).rejects.toThrow("A note cannot contain the less-than sign (<) or the greater-than sign (>)");
    expect((screen.getByLabelText("Note content") as HTMLTextAreaElement).value).toBe("Budget < 100");
    fireEvent.change(area, { target: { value: "Budget under 100" } });
    await act(() => runSaveBeforeSwitch());
    expect(el("n1")!.content).toBe("Budget under 100");
    expect(screen.queryByLabelText("Note content")).toBeNull();
  });

  it("saves the open editor before the page is hidden or goes away", async () => {
    render(<EditorsOverlay />);
    act(() => openTodoEditor("t1"));
    fireEvent.change(screen.getByLabelText("Todo item 1"), { target: { value: "one!" } });
    act(() => void window.dispatchEvent(new Event("pagehide")));
    await act(() => runSaveBeforeLeaving());
    expect((el("t1")!.items as Array<{ text: string }>)[0]!.text).toBe("one!");
    expect(localStorage.getItem(DRAFT_KEY)).toBeNull();
    expect(localStorage.getItem(UNSAVED_KEY)).toBeNull();
  });

  // The save on the way out never answers: the page went away first (cut off, or behind a save still on its way).
  function leaveWithoutSaving(open: () => void, label: string, typed: string) {
    const release = registerSaveBeforeSwitch(() => new Promise<void>(() => undefined));
    render(<EditorsOverlay />);
    act(() => open());
    fireEvent.change(screen.getByLabelText(label), { target: { value: typed } });
    void runSaveBeforeLeaving();
    release();
    expect(localStorage.getItem(UNSAVED_KEY)).not.toBeNull();
  }

  it.each([
    ["a note", "n1", () => openNoteEditor("n1"), "Note content", (e: Record<string, unknown>) => e.content],
    ["a to-do item", "t1", () => openTodoEditor("t1"), "Todo item 1", (e: Record<string, unknown>) => (e.items as Array<{ text: string }>)[0]!.text],
    ["a column title", "c1", () => openColumnTitleEditor("c1"), "Column title", (e: Record<string, unknown>) => e.title],
  ])("writes what was typed into %s into it at the next opening when its save did not outlive the page", async (_label, id, open, label, read) => {
    leaveWithoutSaving(open, label, "typed before the reload");
    // The autosave of the reloaded page; the copy stays until its save is written.
    const seen: unknown[] = [];
    let written!: () => void;
    const release = registerSaveBeforeSwitch(() => {
      seen.push(read(el(id)!));
      return new Promise<void>((resolve) => (written = resolve));
    });
    reload();
    await act(async () => undefined);
    expect(read(el(id)!)).toBe("typed before the reload");
    expect(seen.at(-1)).toBe("typed before the reload");
    expect(screen.queryByLabelText(label)).toBeNull();
    expect(localStorage.getItem(UNSAVED_KEY)).not.toBeNull();
    await act(async () => written());
    expect(localStorage.getItem(UNSAVED_KEY)).toBeNull();
    release();
  });

  it("drops the copy of a text the board already holds, and writes nothing", async () => {
    leaveWithoutSaving(() => openNoteEditor("n1"), "Note content", "saved after all");
    const save = vi.fn(async () => undefined);
    const release = registerSaveBeforeSwitch(save);
    const before = elements.map((e) => (e.id === "n1" ? { ...e, content: "saved after all" } : e));
    act(() => boardStore.actions.loadBoard({ board: { id: "b1", name: "Board" } as Board, elements: before, viewport: { zoom: 1, panX: 0, panY: 0 } }));
    await act(async () => undefined);
    expect(save).not.toHaveBeenCalled();
    expect(localStorage.getItem(UNSAVED_KEY)).toBeNull();
    expect(screen.queryByLabelText("Note content")).toBeNull();
    release();
  });

  it("keeps a refused text across a reload of the page and puts it back into its editor", () => {
    render(<EditorsOverlay />);
    act(() => openTodoEditor("t1"));
    fireEvent.change(screen.getByLabelText("Todo item 1"), { target: { value: "step 1 -> step 2" } });
    act(() => void window.dispatchEvent(new Event("pagehide")));
    expect(localStorage.getItem(DRAFT_KEY)).not.toBeNull();
    reload();
    expect((screen.getByLabelText("Todo item 1") as HTMLTextAreaElement).value).toBe("step 1 -> step 2");
    expect(screen.getByLabelText("Todo item 2 (completed)")).toBeTruthy();
    expect(screen.getByRole("alert").textContent).toBe("A to-do item cannot contain the less-than sign (<) or the greater-than sign (>)");
    expect(localStorage.getItem(DRAFT_KEY)).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Discard changes" }));
    expect(screen.queryByTestId("todo-editor")).toBeNull();
    expect((el("t1")!.items as Array<{ text: string }>).map((i) => i.text)).toEqual(["one", "two", "three"]);
  });
});
