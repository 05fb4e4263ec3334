// The checked way to the board commands: every operation checks its input
// before any command is sent, and on a rejection logs and re-throws the same
// `CoreError` (the core's error text, unchanged). The commands themselves go
// through the boards client.
import { boardsClient } from "./core/boards";
import { getErrorMessage } from "./errors";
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
        return await boardsClient.listBoards();
      } catch (error) {
        log.error("Failed to list boards", error);
        if (getErrorMessage(error, "").includes("migration")) {
          log.error("Data migration failed. Please check logs or restore from backup.");
        }
        throw error;
      }
    },
    async getBoard(boardId: string): Promise<BoardData> {
      checkBoardId(boardId);
      return call("Failed to get board", () => boardsClient.getBoard(boardId));
    },
    async saveBoard(boardData: BoardData): Promise<boolean> {
      checkBoardId(boardData.board.id);
      checkBoardName(boardData.board.name);
      return call("Failed to save board", () => boardsClient.saveBoard(boardData));
    },
    async saveElementsPatch(patch: ElementsPatch): Promise<boolean> {
      checkBoardId(patch.board.id);
      checkBoardName(patch.board.name);
      return call("Failed to save board (elements patch)", () =>
        boardsClient.saveElementsPatch({ board: patch.board, changed: patch.changed, removedIds: patch.removedIds, viewport: patch.viewport ?? null }),
      );
    },
    async createBoard(name: string, options: { isTemplate?: boolean } = {}): Promise<Board> {
      checkBoardName(name);
      return call("Failed to create board", () => boardsClient.createBoard(name, options));
    },
    async deleteBoard(boardId: string): Promise<void> {
      checkBoardId(boardId);
      return call("Failed to delete board", () => boardsClient.deleteBoard(boardId));
    },
    async setBoardPlacement(placement: BoardPlacement): Promise<void> {
      checkBoardId(placement.boardId);
      if (placement.parentId !== null) checkBoardId(placement.parentId, "parent board ID");
      const siblingKeys = placement.siblingKeys ?? [];
      for (const key of siblingKeys) checkBoardId(key.id);
      return call("Failed to store board placement", () =>
        boardsClient.setBoardPlacement({ boardId: placement.boardId, parentId: placement.parentId, sortKey: placement.sortKey, siblingKeys }),
      );
    },
    async updateBoardParent(boardId: string, parentId: string | null): Promise<void> {
      checkBoardId(boardId);
      if (parentId !== null) checkBoardId(parentId, "parent board ID");
      return call("Failed to update board parent", () => boardsClient.updateBoardParent(boardId, parentId));
    },
  };
}

export type StorageService = ReturnType<typeof createStorageService>;
