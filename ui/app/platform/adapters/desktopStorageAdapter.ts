// The desktop storage adapter (the `storage` member of the platform adapter
// bundle): the board commands through the boards client, the local home
// board, and the signed-out answers of the cloud-only operations. It checks
// nothing itself; each board operation logs its failure and passes it on.
// The access level of a board fails closed: when the list of boards shared
// with the user cannot be read, only a board known to be the user's own
// counts as owned.
import { boardsClient } from "../core/boards";
import { createLogger } from "../logger";
import { getErrorMessage } from "../errors";
import type { StorageAdapter } from "./types";
import type { Board } from "../../records/board";

const log = createLogger({ module: "DesktopStorageAdapter" });
const HOME_BOARD_KEY = "plixta-home-board";

export type BoardAccessLevel = "owner" | "editor" | "viewer";

interface SharedWithMeRow {
  boardId: string;
  boardName?: string;
  accessLevel?: string;
  sharedAt?: string;
}

async function logged<T>(failure: string, run: () => Promise<T>): Promise<T> {
  try {
    return await run();
  } catch (error) {
    log.error(failure, error);
    throw error;
  }
}

const fail = (message: string) => async (): Promise<never> => {
  throw new Error(message);
};

const isUnavailable = (error: unknown) => {
  const text = getErrorMessage(error, "");
  return text.includes("Not authenticated") || text.includes("Supabase configuration");
};

export function createDesktopStorageAdapter(boards: typeof boardsClient = boardsClient): StorageAdapter {
  const sharedRows = async () => (await boards.sharedWithMe()) as SharedWithMeRow[];

  async function isOwnBoard(boardId: string): Promise<boolean> {
    try {
      const list: Board[] = await boards.listBoards();
      const board = list.find((b) => b.id === boardId);
      // A board in the local list that names no owner was made on this device.
      return board !== undefined && !board.userId && !board.ownerId;
    } catch {
      return false;
    }
  }

  return {
    async listBoards() {
      try {
        return await boards.listBoards();
      } catch (error) {
        log.error("Failed to list boards", error);
        if (getErrorMessage(error, "").includes("migration")) {
          log.error("Data migration failed. Please check logs or restore from backup.");
        }
        throw error;
      }
    },
    getBoard: (boardId) => logged("Failed to get board", () => boards.getBoard(boardId)),
    saveBoard: (boardData) => logged("Failed to save board", () => boards.saveBoard(boardData)),
    createBoard: (name, _unused, options) => logged("Failed to create board", () => boards.createBoard(name, options)),
    deleteBoard: (boardId) => logged("Failed to delete board", () => boards.deleteBoard(boardId)),
    updateBoardParent: (boardId, parentId) => logged("Failed to update board parent", () => boards.updateBoardParent(boardId, parentId)),
    getCapabilities: () => ({ platform: "desktop", supportsOffline: true, requiresAuth: false, supportsSync: false, maxStorageBytes: 0 }),
    isOnline: () => true,
    isAuthenticated: () => true,
    getAuthToken: async () => null,
    getImageUrl: (path) => path,
    getThumbnailUrl: () => null,
    getSyncStatus: async () => ({ synced: true, syncVersion: 0, pendingChanges: 0 }),
    getStorageUsed: async () => 0,
    getStorageLimit: async () => 0,
    getTeamBoards: async () => [],
    getTeams: async () => [],
    createShareLink: (boardId, days = 7) => boards.createShareLink({ boardId, accessLevel: "view", expiresInSeconds: days * 86400 }),
    getBoardByShareToken: async () => null,
    getHomeBoardId() {
      try {
        const raw = localStorage.getItem(HOME_BOARD_KEY);
        const parsed: unknown = raw === null ? null : JSON.parse(raw);
        return typeof parsed === "string" ? parsed : null;
      } catch {
        return null;
      }
    },
    setHomeBoardId(boardId) {
      try {
        if (boardId) localStorage.setItem(HOME_BOARD_KEY, JSON.stringify(boardId));
        else localStorage.removeItem(HOME_BOARD_KEY);
      } catch {
        // ignored
      }
    },
    signOut: async () => undefined,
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
        return await boards.listBoardSnapshots(boardId);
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
        return (await boards.getBoardSnapshot(snapshotId)) ?? null;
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
