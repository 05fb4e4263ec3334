import { describe, expect, it, vi, beforeEach } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import type { Board } from "@/app/records/board";
import { TooltipProvider } from "@/app/design/Overlays";

const rename = vi.fn<(id: string, name: string) => Promise<void>>();
vi.mock("../runtime", () => ({ boards: { renameBoard: (id: string, name: string) => rename(id, name), loadBoardData: vi.fn(async () => undefined) } }));
const toastError = vi.fn();
vi.mock("@/app/notifications/notifications", () => ({ notifications: { error: (...a: unknown[]) => toastError(...a) } }));

const { BoardTitle, boardAncestors } = await import("./BoardHeaderNavigation");
const { requestBoardRename } = await import("../tree/renameRequest");

const board = (id: string, name: string, parentId: string | null = null) => ({ id, name, parentId }) as Board;

describe("boardAncestors", () => {
  it.each([
    ["root first, down to the parent", [board("a", "A"), board("b", "B", "a"), board("c", "C", "b")], "c", ["A", "B"]],
    ["a missing parent ends the chain", [board("b", "B", "gone"), board("c", "C", "b")], "c", ["B"]],
    ["a loop ends the chain", [board("a", "A", "b"), board("b", "B", "a")], "a", ["B"]],
    ["a top-level board has none", [board("a", "A")], "a", []],
  ])("%s", (_label, list, id, names) => {
    expect(boardAncestors(list, list.find((b) => b.id === id)!).map((b) => b.name)).toEqual(names);
  });
});

describe("the header title", () => {
  beforeEach(() => {
    rename.mockReset();
    rename.mockResolvedValue(undefined);
    toastError.mockReset();
  });
  const show = (canRename = true) =>
    render(
      <TooltipProvider>
        <BoardTitle board={board("b1", "Moodboard")} canRename={canRename} />
      </TooltipProvider>,
    );
  const input = () => screen.getByLabelText("Board name") as HTMLInputElement;

  it("renames on Enter and ends the editing before the save completes", async () => {
    let finish: () => void = () => undefined;
    rename.mockReturnValue(new Promise<void>((r) => (finish = r)));
    show();
    fireEvent.doubleClick(screen.getByTestId("board-title"));
    fireEvent.change(input(), { target: { value: "  Ideas " } });
    fireEvent.keyDown(input(), { key: "Enter" });
    expect(screen.queryByLabelText("Board name")).toBeNull();
    expect(rename).toHaveBeenCalledWith("b1", "Ideas");
    await act(async () => finish());
  });

  it("keeps editing with a toast for an invalid name after Enter, and reverts silently on leaving", () => {
    show();
    fireEvent.doubleClick(screen.getByTestId("board-title"));
    fireEvent.change(input(), { target: { value: "a<b" } });
    fireEvent.keyDown(input(), { key: "Enter" });
    expect(toastError).toHaveBeenCalledWith("Invalid board name", "Board name cannot contain < or > characters");
    expect(input()).toBeTruthy();
    fireEvent.blur(input());
    expect(screen.queryByLabelText("Board name")).toBeNull();
    expect(toastError).toHaveBeenCalledTimes(1);
    expect(rename).not.toHaveBeenCalled();
  });

  it.each([
    ["the same name", "Moodboard"],
    ["only surrounding white space", "  Moodboard  "],
    ["only invisible characters", "\u200B \u00AD"],
  ])("changes nothing for %s", (_label, value) => {
    show();
    fireEvent.doubleClick(screen.getByTestId("board-title"));
    fireEvent.change(input(), { target: { value } });
    fireEvent.blur(input());
    expect(rename).not.toHaveBeenCalled();
    expect(toastError).not.toHaveBeenCalled();
  });

  it("Escape cancels without the commit that leaving the input would cause", () => {
    show();
    fireEvent.doubleClick(screen.getByTestId("board-title"));
    fireEvent.change(input(), { target: { value: "Other" } });
    fireEvent.keyDown(input(), { key: "Escape" });
    expect(screen.queryByLabelText("Board name")).toBeNull();
    expect(rename).not.toHaveBeenCalled();
  });

  it("reports a failed save and starts editing on a rename request for its board", async () => {
    rename.mockRejectedValue(new Error("disk"));
    show();
    act(() => requestBoardRename("other"));
    expect(screen.queryByLabelText("Board name")).toBeNull();
    act(() => requestBoardRename("b1"));
    fireEvent.change(input(), { target: { value: "New" } });
    await act(async () => fireEvent.keyDown(input(), { key: "Enter" }));
    expect(toastError).toHaveBeenCalledWith("Failed to rename board", "Please try again.");
  });

  it("is plain text on a board shared for viewing", () => {
    show(false);
    fireEvent.doubleClick(screen.getByTestId("board-title"));
    expect(screen.queryByLabelText("Board name")).toBeNull();
  });
});
