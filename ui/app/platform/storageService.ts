// The checked way to the board commands: every operation checks its input
// before any command is sent, and on a rejection logs and re-throws the same
// value (the core's error text, unchanged).
import { invoke } from "./transport";
import { createLogger } from "./logger";
import { checkBoardId, checkBoardName } from "./boardInputSchemas";
import type { Board, BoardData, ElementRecord, SortKeyItem, ViewportState } from "../records/board";

const log = createLogger({ module: "Storage" });

export interface ElementsPatch {
  board: Board;
  changed: ElementRecord[];
  removedIds: string[];
  viewport?: ViewportState | null;
}

export interface BoardPlacement {
  boardId: string;
  parentId: string | null;
  sortKey: string;
  siblingKeys?: SortKeyItem[];
}

async function call<T>(failure: string, run: () => Promise<T>): Promise<T> {
  try {
    return await run();
  } catch (error) {
    log.error(failure, error);
    throw error;
  }
}

export function createStorageService() {
  return {
    async listBoards(): Promise<Board[]> {
      try {
        return await invoke<Board[]>("list_boards");
      } catch (error) {
        log.error("Failed to list boards", error);
        if (typeof error === "string" && error.includes("migration")) {
          log.error("Data migration failed. Please check logs or restore from backup.");
        }
        throw error;
      }
    },
    async getBoard(boardId: string): Promise<BoardData> {
      checkBoardId(boardId);
      return call("Failed to get board", () => invoke<BoardData>("get_board", { boardId }));
    },
    async saveBoard(boardData: BoardData): Promise<boolean> {
      checkBoardId(boardData.board.id);
      checkBoardName(boardData.board.name);
      return call("Failed to save board", () => invoke<boolean>("save_board", { boardData }));
    },
    async saveElementsPatch(patch: ElementsPatch): Promise<boolean> {
      checkBoardId(patch.board.id);
      checkBoardName(patch.board.name);
      return call("Failed to save board (elements patch)", () =>
        invoke<boolean>("save_elements_patch", {
          board: patch.board,
          changed: patch.changed,
          removedIds: patch.removedIds,
          viewport: patch.viewport ?? null,
        }),
      );
    },
    async createBoard(name: string, options: { isTemplate?: boolean } = {}): Promise<Board> {
      checkBoardName(name);
      const args: Record<string, unknown> = { name };
      if (options.isTemplate === true) args.isTemplate = true;
      return call("Failed to create board", () => invoke<Board>("create_board", args));
    },
    async deleteBoard(boardId: string): Promise<void> {
      checkBoardId(boardId);
      return call("Failed to delete board", () => invoke<void>("delete_board", { boardId }));
    },
    async setBoardPlacement(placement: BoardPlacement): Promise<void> {
      checkBoardId(placement.boardId);
      if (placement.parentId !== null) checkBoardId(placement.parentId, "parent board ID");
      const siblingKeys = placement.siblingKeys ?? [];
      for (const key of siblingKeys) checkBoardId(key.id);
      return call("Failed to store board placement", () =>
        invoke<void>("set_board_placement", {
          boardId: placement.boardId,
          parentId: placement.parentId,
          sortKey: placement.sortKey,
          siblingKeys,
        }),
      );
    },
    async updateBoardParent(boardId: string, parentId: string | null): Promise<void> {
      checkBoardId(boardId);
      if (parentId !== null) checkBoardId(parentId, "parent board ID");
      return call("Failed to update board parent", () => invoke<void>("update_board_parent", { boardId, parentId }));
    },
  };
}

export type StorageService = ReturnType<typeof createStorageService>;
