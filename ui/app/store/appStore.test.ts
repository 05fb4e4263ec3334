import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { configureAppStore, createAppStore, LAST_ACTIVE_BOARD_KEY, SIDEBAR_KEY, THEME_KEY } from "./appStore";
import type { Board } from "../records/board";

const b = (id: string, over: Partial<Board> = {}): Board => ({ id, name: id, createdAt: "t", updatedAt: "t", ...over });

function setNarrow(narrow: boolean) {
  vi.spyOn(window, "matchMedia").mockImplementation(
    (query: string) => ({ matches: narrow && query === "(max-width: 767px)", media: query, addEventListener() {}, removeEventListener() {} }) as unknown as MediaQueryList,
  );
}

beforeEach(() => {
  localStorage.clear();
  configureAppStore({ planMove: null, getViewerId: () => null });
});
afterEach(() => vi.restoreAllMocks());

describe("theme", () => {
  it.each([
    [null, "dark"],
    ["blue", "dark"],
    ["light", "light"],
  ])("stored %j loads as %s", (stored, theme) => {
    if (stored !== null) localStorage.setItem(THEME_KEY, stored);
    expect(createAppStore().getState().theme).toBe(theme);
  });

  it("toggles and persists", () => {
    const store = createAppStore();
    store.getState().toggleTheme();
    expect(store.getState().theme).toBe("light");
    expect(localStorage.getItem(THEME_KEY)).toBe("light");
    store.getState().toggleTheme();
    expect(localStorage.getItem(THEME_KEY)).toBe("dark");
  });
});

describe("sidebar and compact mode", () => {
  it.each([
    [null, true, false],
    ["false", false, false],
    ["not json", true, true],
  ])("stored %j opens the sidebar: %s (warning: %s)", (stored, open, warns) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    if (stored !== null) localStorage.setItem(SIDEBAR_KEY, stored);
    expect(createAppStore().getState().sidebarOpen).toBe(open);
    expect(warn.mock.calls.some((c) => c.includes("Failed to load sidebar state from localStorage"))).toBe(warns);
  });

  it("starts closed in a narrow window and does not store toggles made there", () => {
    setNarrow(true);
    localStorage.setItem(SIDEBAR_KEY, "true");
    const store = createAppStore();
    expect(store.getState().sidebarOpen).toBe(false);
    store.getState().toggleSidebar();
    expect(store.getState().sidebarOpen).toBe(true);
    expect(localStorage.getItem(SIDEBAR_KEY)).toBe("true");
    store.getState().toggleSidebar();
    expect(localStorage.getItem(SIDEBAR_KEY)).toBe("true");
  });

  it("compact mode closes the sidebar, ignores toggles and restores the stored preference when left", () => {
    const store = createAppStore();
    store.getState().setSidebarOpen(true);
    store.getState().toggleCompactMode();
    expect(store.getState()).toMatchObject({ compactMode: true, sidebarOpen: false });
    store.getState().toggleSidebar();
    expect(store.getState().sidebarOpen).toBe(false);
    store.getState().setCompactMode(false);
    expect(store.getState()).toMatchObject({ compactMode: false, sidebarOpen: true });
  });

  it("stores the last active board and removes the key for none", () => {
    const store = createAppStore();
    store.getState().setLastActiveBoardId("b1");
    expect(localStorage.getItem(LAST_ACTIVE_BOARD_KEY)).toBe("b1");
    expect(createAppStore().getState().lastActiveBoardId).toBe("b1");
    store.getState().setLastActiveBoardId("");
    expect(localStorage.getItem(LAST_ACTIVE_BOARD_KEY)).toBeNull();
  });

  it("keeps working with defaults when local storage fails", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => { throw new Error("denied"); });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => { throw new Error("denied"); });
    const store = createAppStore();
    expect(store.getState()).toMatchObject({ theme: "dark", sidebarOpen: true, lastActiveBoardId: null });
    expect(() => store.getState().setTheme("light")).not.toThrow();
    expect(store.getState().theme).toBe("light");
    expect(warn.mock.calls.some((c) => c.includes("Failed to save theme to localStorage"))).toBe(true);
  });
});

describe("board list and tree", () => {
  it("splits templates from boards and adds each kind to its own list once", () => {
    const store = createAppStore();
    store.getState().setBoards([b("a"), b("t", { isTemplate: true }), b("c")]);
    store.getState().addBoard(b("a", { name: "dup" }));
    store.getState().addBoard(b("t2", { isTemplate: true }));
    const { boards, templates } = store.getState();
    expect(boards.map((x) => [x.id, x.name])).toEqual([["a", "a"], ["c", "c"]]);
    expect(templates.map((x) => x.id)).toEqual(["t", "t2"]);
  });

  it("deleting a parent lifts its children to the top level", () => {
    const store = createAppStore();
    store.getState().setBoards([b("p"), b("c1", { parentId: "p" }), b("c2", { parentId: "p" })]);
    store.getState().deleteBoard("p");
    expect(store.getState().boards.map((x) => [x.id, x.parentId])).toEqual([["c1", null], ["c2", null]]);
  });

  it("refuses to nest a board in itself or in its descendants", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const store = createAppStore();
    store.getState().setBoards([b("a"), b("b", { parentId: "a" }), b("c", { parentId: "b" }), b("d")]);
    expect(store.getState().setBoardParent("a", "a")).toBe(false);
    expect(store.getState().setBoardParent("a", "c")).toBe(false);
    expect(warn.mock.calls.some((c) => c.includes("Cannot nest a board inside its own descendant"))).toBe(true);
    expect(store.getState().setBoardParent("d", "c")).toBe(true);
    expect(store.getState().getBoardDepth("d")).toBe(3);
    expect(store.getState().getBoardAncestors("d").map((x) => x.id)).toEqual(["a", "b", "c"]);
  });

  it("flattens depth-first in list order, skipping the children of collapsed boards", () => {
    const store = createAppStore();
    store.getState().setBoards([b("a"), b("x", { parentId: "b" }), b("b"), b("a1", { parentId: "a", isCollapsed: true }), b("a1x", { parentId: "a1" }), b("a2", { parentId: "a" })]);
    expect(store.getState().getFlattenedBoardList().map((e) => `${e.board.id}:${e.depth}`)).toEqual(["a:0", "a1:1", "a2:1", "b:0", "x:1"]);
    store.getState().toggleBoardCollapse("a1");
    expect(store.getState().getFlattenedBoardList().map((e) => e.board.id)).toContain("a1x");
  });

  it("ends depth and ancestor walks in a parent loop", () => {
    const store = createAppStore();
    store.getState().setBoards([b("a", { parentId: "b" }), b("b", { parentId: "a" }), b("top")]);
    expect(store.getState().getBoardDepth("top")).toBe(0);
    expect(Number.isFinite(store.getState().getBoardDepth("a"))).toBe(true);
    expect(store.getState().getBoardAncestors("a").map((x) => x.id)).toEqual(["b"]);
  });
});

describe("moveBoard", () => {
  const planner = vi.fn(() => ({ writes: [{ id: "b", sortKey: "a1" }, { id: "a", sortKey: "a2" }] }));

  it("applies the planner's sort keys and the new parent, and answers the writes for the caller to send", () => {
    configureAppStore({ planMove: planner, getViewerId: () => "me" });
    const store = createAppStore();
    store.getState().setBoards([b("a", { sortKey: "a0", userId: "me" }), b("b", { sortKey: "a5" }), b("f")]);
    const writes = store.getState().moveBoard({ boardId: "a", parentId: "f", afterId: "b" });
    expect(writes).toEqual([{ id: "b", sortKey: "a1" }, { id: "a", sortKey: "a2" }]);
    expect(planner).toHaveBeenCalledWith(expect.any(Array), { boardId: "a", parentId: "f", afterId: "b" }, "me");
    expect(store.getState().boards.map((x) => [x.id, x.sortKey, x.parentId])).toEqual([["a", "a2", "f"], ["b", "a1", undefined], ["f", undefined, undefined]]);
  });

  it.each([
    ["a board of another owner", { boardId: "foreign", parentId: null }, "Boards shared with you keep their owner’s order; not moving"],
    ["into its own descendant", { boardId: "a", parentId: "child" }, "Cannot move a board inside its own descendant"],
    ["an unknown board", { boardId: "zzz", parentId: null }, null],
  ])("refuses %s and changes no key", (_label, request, warning) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    configureAppStore({ planMove: planner, getViewerId: () => "me" });
    const store = createAppStore();
    const boards = [b("a", { sortKey: "a0" }), b("child", { parentId: "a" }), b("foreign", { ownerId: "someone", sortKey: "k" })];
    store.getState().setBoards(boards);
    planner.mockClear();
    expect(store.getState().moveBoard(request)).toBeNull();
    expect(planner).not.toHaveBeenCalled();
    expect(store.getState().boards).toEqual(boards);
    if (warning) expect(warn.mock.calls.some((c) => c.includes(warning))).toBe(true);
  });

  it("leaves the list as it was when the planner throws", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    configureAppStore({ planMove: () => { throw new Error("neighbour_unknown"); } });
    const store = createAppStore();
    store.getState().setBoards([b("a")]);
    expect(store.getState().moveBoard({ boardId: "a", parentId: null, afterId: "nope" })).toBeNull();
    expect(warn.mock.calls.some((c) => c.includes("Could not plan the board move; leaving the list as it was") && c.includes("neighbour_unknown"))).toBe(true);
  });
});
