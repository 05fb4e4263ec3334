// A storage adapter straight over the board commands. The board storage
// subsystem supplies the full `DesktopStorageAdapter` through its
// contributions; this one keeps the shell working until then, with nothing
// invented: cloud-only operations answer their signed-out forms.
import { invoke } from "../transport";
import { createLogger } from "../logger";
import type { StorageAdapter } from "./types";
import type { Board, BoardData } from "../../records/board";

const log = createLogger({ module: "DesktopStorageAdapter" });
const HOME_BOARD_KEY = "plixta-home-board";

async function logged<T>(failure: string, run: () => Promise<T>): Promise<T> {
  try {
    return await run();
  } catch (error) {
    log.error(failure, error);
    throw error;
  }
}

const unsupported = (operation: string) => async (): Promise<never> => {
  throw new Error(`${operation} is not available on the desktop`);
};

export function createCommandStorageAdapter(): StorageAdapter {
  return {
    async listBoards() {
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
    getBoard: (boardId) => logged("Failed to get board", () => invoke<BoardData>("get_board", { boardId })),
    saveBoard: (boardData) => logged("Failed to save board", () => invoke<boolean>("save_board", { boardData })),
    createBoard: (name, _unused, options) =>
      logged("Failed to create board", () =>
        invoke<BoardData>("create_board", options?.isTemplate === true ? { name, isTemplate: true } : { name }),
      ),
    deleteBoard: (boardId) => logged("Failed to delete board", () => invoke<void>("delete_board", { boardId })),
    updateBoardParent: (boardId, parentId) =>
      logged("Failed to update board parent", () => invoke<void>("update_board_parent", { boardId, parentId })),
    getCapabilities: () => ({ platform: "desktop", supportsOffline: true, requiresAuth: false, supportsSync: false, maxStorageBytes: 0 }),
    isOnline: () => true,
    isAuthenticated: () => true,
    getAuthToken: async () => null,
    getImageUrl: (path) => path,
    getThumbnailUrl: () => null,
    getSyncStatus: async () => ({ synced: true, syncVersion: 0, pendingChanges: 0 }),
    getStorageUsed: async () => 0,
    getStorageLimit: async () => 0,
    getBoardAccessLevel: async () => "owner",
    getSharedWithMeBoards: async () => [],
    getTeamBoards: async () => [],
    getTeams: async () => [],
    createShareLink: (boardId, days = 7) =>
      invoke("create_share_link", { request: { boardId, accessLevel: "view", expiresInSeconds: days * 86400 } }),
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
    listBoardSnapshots: async () => [],
    getBoardSnapshot: async () => null,
    signIn: unsupported("signIn"),
    signUp: unsupported("signUp"),
    signOut: async () => undefined,
    saveImage: unsupported("saveImage"),
    loadImage: unsupported("loadImage"),
    deleteImage: unsupported("deleteImage"),
    syncToCloud: unsupported("syncToCloud"),
    syncFromCloud: unsupported("syncFromCloud"),
  };
}
