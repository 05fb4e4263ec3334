// The sidebar's board operations: name checks, collapse, moves and nesting.
import { checkBoardName } from "@/app/platform/boardInputSchemas";
import { useAppStore, type MoveBoardRequest } from "@/app/store/appStore";
import { notifications } from "@/app/notifications/notifications";
import { boardStore } from "../store/boardStore";
import { boards, storageService } from "../runtime";
import { createLogger } from "@/app/platform/logger";

const log = createLogger();

const INVISIBLE_RE = /[\u200B\u200C\u200D\u2060\uFEFF\u00AD]/g;

export type RenameResult = { kind: "revert" } | { kind: "unchanged" } | { kind: "commit"; name: string } | { kind: "invalid"; message: string };

export function classifyBoardRename(input: string, previous: string): RenameResult {
  const name = input.trim();
  if (name.replace(INVISIBLE_RE, "").trim() === "") return { kind: "revert" };
  if (name === previous) return { kind: "unchanged" };
  try {
    checkBoardName(name);
    return { kind: "commit", name };
  } catch (error) {
    const message = error instanceof Error ? error.message.replace(/^Board name validation failed: /, "") : "Invalid board name";
    return { kind: "invalid", message };
  }
}

/** The name check of a new board: the rule's message, or null when the name may be used. */
export function boardNameProblem(name: string): string | null {
  try {
    checkBoardName(name);
    return null;
  } catch (error) {
    return error instanceof Error ? error.message.replace(/^Board name validation failed: /, "") : "Invalid board name";
  }
}

export async function toggleCollapse(boardId: string): Promise<void> {
  const app = useAppStore.getState();
  app.toggleBoardCollapse(boardId);
  const entry = useAppStore.getState().boards.find((b) => b.id === boardId);
  if (!entry) return;
  try {
    const open = boardStore.store.getState().currentBoard;
    if (open?.id === boardId) {
      // The open board's unsaved edits go along in the same whole save.
      boardStore.actions.setCurrentBoard({ ...open, isCollapsed: entry.isCollapsed === true });
      boards.dropSaveBaseline(boardId);
      await boards.saveBoardData(boardId);
    } else {
      const data = await storageService.getBoard(boardId);
      await storageService.saveBoard({ ...data, board: { ...entry, isCollapsed: entry.isCollapsed === true } });
      boards.dropSaveBaseline(boardId);
    }
  } catch (error) {
    log.error("Failed to persist collapse state:", error);
    notifications.error("Failed to save collapse state", "The change is visible but may not persist.");
  }
}

export async function moveBoard(move: MoveBoardRequest): Promise<void> {
  const writes = useAppStore.getState().moveBoard(move);
  if (!writes || writes.length === 0) return;
  const own = writes.find((w) => w.id === move.boardId);
  if (!own) return;
  try {
    await storageService.setBoardPlacement({
      boardId: move.boardId,
      parentId: move.parentId ?? null,
      sortKey: own.sortKey,
      siblingKeys: writes.filter((w) => w !== own).map((w) => ({ id: w.id, sortKey: w.sortKey })),
    });
  } catch (error) {
    log.error("Failed to persist board placement:", error);
    return;
  }
  await boards.reloadBoards("useBoardDrag move");
}

export async function nestBoard(boardId: string, parentId: string | null): Promise<void> {
  if (!useAppStore.getState().setBoardParent(boardId, parentId)) return;
  try {
    await storageService.updateBoardParent(boardId, parentId);
  } catch (error) {
    log.error("Failed to persist board parent change:", error);
  }
}
