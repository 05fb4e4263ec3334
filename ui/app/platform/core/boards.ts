// The core's board commands, typed: the page's one way to them. Each call
// rejects with the transport's `CoreError` (the core's text unchanged); this
// client checks, logs and retries nothing.
import { invoke } from "../transport";
import type { Board, BoardData, ElementRecord, SortKeyItem, ViewportState } from "../../records/board";

export interface ElementsPatchRequest {
  board: Board;
  changed: ElementRecord[];
  removedIds: string[];
  viewport: ViewportState | null;
}

export interface BoardPlacementRequest {
  boardId: string;
  parentId: string | null;
  sortKey: string;
  siblingKeys: SortKeyItem[];
}

export interface ShareLinkRequest {
  boardId: string;
  accessLevel: "view" | "edit";
  expiresInSeconds: number;
}

export const boardsClient = {
  listBoards: () => invoke<Board[]>("list_boards"),
  getBoard: (boardId: string) => invoke<BoardData>("get_board", { boardId }),
  saveBoard: (boardData: BoardData) => invoke<boolean>("save_board", { boardData }),
  saveElementsPatch: (patch: ElementsPatchRequest) => invoke<boolean>("save_elements_patch", { ...patch }),
  createBoard: (name: string, options: { isTemplate?: boolean } = {}) =>
    invoke<Board>("create_board", options.isTemplate === true ? { name, isTemplate: true } : { name }),
  deleteBoard: (boardId: string) => invoke<void>("delete_board", { boardId }),
  setBoardPlacement: (placement: BoardPlacementRequest) => invoke<void>("set_board_placement", { ...placement }),
  updateBoardParent: (boardId: string, parentId: string | null) => invoke<void>("update_board_parent", { boardId, parentId }),
  createShareLink: (request: ShareLinkRequest) => invoke<unknown>("create_share_link", { request }),
  /** The rows of the boards other users share with the signed-in user. */
  sharedWithMe: () => invoke<unknown>("get_shared_with_me_boards"),
  loadSharedBoard: <T = unknown>(boardId: string) => invoke<T>("load_shared_board", { boardId }),
  listBoardSnapshots: (boardId: string) => invoke<unknown[]>("list_board_snapshots", { boardId }),
  getBoardSnapshot: (snapshotId: string) => invoke<unknown>("get_board_snapshot", { snapshotId }),
  /** Applies a remote change of one row to the local files; answers what was applied. */
  applyRemoteChange: (table: "boards", id: string) => invoke<unknown>("apply_remote_change", { table, id }),
  /** Whether a sync deletes local copies of boards removed from the cloud (the current data folder's sync state). */
  autoDeleteOrphanedBoards: () => invoke<unknown>("get_auto_delete_orphaned_boards"),
  setAutoDeleteOrphanedBoards: (enabled: boolean) => invoke<null>("set_auto_delete_orphaned_boards", { enabled }),
};
