import { globalSettings } from "@/app/settings/globalSettings";
import { bindGridToSettings } from "@/boards/store/useGridBinding";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";

const invoke = vi.fn();
vi.mock("@/app/platform/transport", () => ({ invoke: (...args: unknown[]) => invoke(...args) }));
const saveBoardData = vi.fn();
vi.mock("@/boards/runtime", () => ({ boards: { saveBoardData: (id: string) => saveBoardData(id) } }));

const { boardStore } = await import("@/boards/store/boardStore");
const { useAppStore } = await import("@/app/store/appStore");
const { notifications } = await import("@/app/notifications/notifications");
const { runAction, getAction, actionList } = await import("./registry");
const { editing } = await import("@/features/editors/editing");
const { useBoardRenameRequest, clearBoardRenameRequest } = await import("@/boards/tree/renameRequest");
const { togglePinWindow, isWindowPinned } = await import("./windowPin");

const board = { id: "11111111-1111-4111-8111-111111111111", name: "Board", createdAt: "", updatedAt: "" };

function open(readOnly = false) {
  boardStore.reset();
  boardStore.actions.loadBoard({ board, elements: [] });
  if (readOnly) boardStore.actions.setSharedBoardAccess({ accessLevel: "view" });
}
const state = () => boardStore.store.getState();

const editors = () => editing.store.getState();

beforeEach(() => {
  editing.actions.closeAll();
  invoke.mockReset();
  saveBoardData.mockReset();
});
afterEach(() => vi.restoreAllMocks());

describe("actions", () => {
  it("refuse silently when their enabled test fails", () => {
    open(true);
    for (const id of ["createNote", "createTodo", "createSwatch", "createColumn", "createLink", "toggleConnectorMode"]) void runAction(id);
    expect(state().elements).toEqual([]);
    expect(state().canvasMode).toBe("default");
    expect(editing.isEditing()).toBe(false);
    boardStore.reset();
    void runAction("createNote");
    expect(state().elements).toEqual([]);
  });

  it("create at the given point and open the editor that suits the new element", () => {
    open();
    void runAction("createColumn", { position: { x: 7, y: 8 } });
    const [column] = state().elements;
    expect(editors().editingColumn?.id).toBe(column!.id);
    editing.actions.closeAll();
    void runAction("createLink", { position: { x: -1, y: 2 } });
    const [, link] = state().elements;
    expect([column, link].map((el) => [el!.type, el!.x, el!.y])).toEqual([["column", 7, 8], ["link", -1, 2]]);
    expect(editors().editingLink?.id).toBe(link!.id);
  });

  it("toggle the grid setting (which the board follows), connector mode, the sidebar and compact mode", () => {
    open();
    const unbind = bindGridToSettings();
    const shown = globalSettings().getState().showGrid;
    void runAction("toggleGrid");
    void runAction("toggleConnectorMode");
    expect([globalSettings().getState().showGrid, state().grid.enabled, state().canvasMode]).toEqual([!shown, !shown, "connector-drawing"]);
    void runAction("toggleGrid");
    void runAction("toggleConnectorMode");
    expect([globalSettings().getState().showGrid, state().grid.enabled, state().canvasMode]).toEqual([shown, shown, "default"]);
    unbind();
    const sidebar = useAppStore.getState().sidebarOpen;
    void runAction("toggleSidebar");
    expect(useAppStore.getState().sidebarOpen).toBe(!sidebar);
    void runAction("toggleCompactMode");
    expect(useAppStore.getState().compactMode).toBe(true);
    void runAction("toggleCompactMode");
  });

  it("save the open board and log the outcome", async () => {
    open();
    const info = vi.spyOn(console, "info").mockImplementation(() => undefined);
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    saveBoardData.mockResolvedValueOnce(true).mockRejectedValueOnce(new Error("disk full"));
    await runAction("saveBoard");
    await runAction("saveBoard");
    expect(saveBoardData).toHaveBeenCalledWith(board.id);
    expect(info.mock.calls.flat().join(" ")).toContain("Board saved");
    expect(error.mock.calls.flat().join(" ")).toContain("Failed to save board");
  });

  it("ask the board header to rename the open board", () => {
    open();
    const request = renderHook(() => useBoardRenameRequest());
    act(() => void runAction("startBoardRename"));
    expect(request.result.current).toBe(board.id);
    act(() => clearBoardRenameRequest());
  });

  it("have unique ids and shortcut ids", () => {
    const ids = actionList.map((a) => a.id);
    const shortcutIds = actionList.flatMap((a) => (a.shortcuts ?? []).map((s) => s.id));
    expect(new Set(ids).size).toBe(ids.length);
    expect(new Set(shortcutIds).size).toBe(shortcutIds.length);
    expect(() => getAction("nothing")).toThrow();
  });
});

describe("window pin", () => {
  it("pins and unpins through the window command once the support check answered", async () => {
    invoke.mockImplementation(async (name: string) => (name === "get_window_pin_support" ? { supported: true, reason: null } : null));
    const { windowPin } = await import("@/chrome/windowPin/windowPin");
    await windowPin().init();
    await togglePinWindow();
    expect(isWindowPinned()).toBe(true);
    await togglePinWindow();
    expect(isWindowPinned()).toBe(false);
    expect(invoke.mock.calls.filter(([name]) => name === "plugin:window|set_always_on_top").map(([, args]) => args)).toEqual([{ value: true }, { value: false }]);
  });

  it("reports a failure of the window command and keeps the state", async () => {
    const failure = vi.spyOn(notifications, "error").mockReturnValue("");
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    invoke.mockRejectedValueOnce("refused");
    await togglePinWindow();
    expect(failure).toHaveBeenCalledWith("Could not change whether the window stays on top", undefined, 4000);
    expect(isWindowPinned()).toBe(false);
  });
});

