// The storage member of the desktop adapter bundle: the board commands plus
// the signed-out answers of the cloud-only operations. The access level of a
// board fails closed: when the list of boards shared with the user cannot be
// read, only a board known to be the user's own counts as owned.
import { invoke } from "@/app/platform/transport";
import { createLogger } from "@/app/platform/logger";
import { createCommandStorageAdapter } from "@/app/platform/adapters/commandStorageAdapter";
import type { StorageAdapter } from "@/app/platform/adapters/types";
import type { Board } from "@/app/records/board";

const log = createLogger({ module: "DesktopStorageAdapter" });

export type BoardAccessLevel = "owner" | "editor" | "viewer";

interface SharedWithMeRow {
  boardId: string;
  boardName?: string;
  accessLevel?: string;
  sharedAt?: string;
}

type Invoke = <T>(name: string, args?: Record<string, unknown>) => Promise<T>;

const fail = (message: string) => async (): Promise<never> => {
  throw new Error(message);
};

const isUnavailable = (error: unknown) => {
  const text = typeof error === "string" ? error : error instanceof Error ? error.message : "";
  return text.includes("Not authenticated") || text.includes("Supabase configuration");
};

export function createDesktopStorageAdapter(call: Invoke = invoke): StorageAdapter {
  const base = createCommandStorageAdapter();
  const sharedRows = () => call<SharedWithMeRow[]>("get_shared_with_me_boards");

  async function isOwnBoard(boardId: string): Promise<boolean> {
    try {
      const boards = await call<Board[]>("list_boards");
      const board = boards.find((b) => b.id === boardId);
      // A board in the local list that names no owner was made on this device.
      return board !== undefined && !board.userId && !board.ownerId;
    } catch {
      return false;
    }
  }

  return {
    ...base,
    async getBoardAccessLevel(boardId: string): Promise<BoardAccessLevel> {
      let rows: SharedWithMeRow[];
      try {
        rows = await sharedRows();
      } catch (error) {
        log.warn("Could not read the boards shared with you; treating the board as view-only unless it is your own", error);
        return (await isOwnBoard(boardId)) ? "owner" : "viewer";
      }
      const row = Array.isArray(rows) ? rows.find((r) => r.boardId === boardId) : undefined;
      if (!row) return "owner";
      return row.accessLevel === "edit" ? "editor" : "viewer";
    },
    async getSharedWithMeBoards() {
      try {
        const rows = await sharedRows();
        return (Array.isArray(rows) ? rows : []).map((row) => ({
          id: row.boardId,
          name: row.boardName,
          createdAt: row.sharedAt,
          updatedAt: row.sharedAt,
          isCollapsed: false,
          parentId: null,
          sortOrder: 0,
        }));
      } catch {
        return [];
      }
    },
    async listBoardSnapshots(boardId: string) {
      try {
        return await call<unknown[]>("list_board_snapshots", { boardId });
      } catch (error) {
        if (isUnavailable(error)) {
          log.info("Version history unavailable: cloud sync is not configured or signed in");
          return [];
        }
        log.error("Failed to list board snapshots", error);
        throw error;
      }
    },
    async getBoardSnapshot(_boardId: string, snapshotId: string) {
      try {
        return (await call<unknown>("get_board_snapshot", { snapshotId })) ?? null;
      } catch (error) {
        if (isUnavailable(error)) {
          log.info("Version history unavailable: cloud sync is not configured or signed in");
          return null;
        }
        log.error("Failed to get board snapshot", error);
        throw error;
      }
    },
    signIn: fail("Authentication not supported on desktop platform"),
    signUp: fail("Authentication not supported on desktop platform"),
    saveImage: fail("Use imageStorageAdapter.saveImage for desktop platform"),
    loadImage: fail("Use imageStorageAdapter.loadImage for desktop platform"),
    deleteImage: fail("Use imageStorageAdapter.deleteImage for desktop platform"),
    syncToCloud: fail("Cloud sync not supported on desktop platform"),
    syncFromCloud: fail("Cloud sync not supported on desktop platform"),
  };
}
