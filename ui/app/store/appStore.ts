// The application store: theme, the board list as the sidebar shows it,
// templates, sidebar and compact mode, the last opened board, and the
// board-tree operations. Actions never throw; refused moves answer null or
// false with a warning. The store calls no command: callers send the
// sort-key writes of `moveBoard` to the core themselves.
import { create } from "zustand";
import { createLogger } from "../platform/logger";
import type { Board, SortKeyItem } from "../records/board";

const log = createLogger({ module: "AppStore" });

export type Theme = "light" | "dark";

export const THEME_KEY = "plixta-theme";
export const SIDEBAR_KEY = "plixta-sidebar-open";
export const LAST_ACTIVE_BOARD_KEY = "plixta-last-active-board";
export const NARROW_QUERY = "(max-width: 767px)";

export interface MoveBoardRequest {
  boardId: string;
  parentId: string | null;
  afterId?: string | null;
  beforeId?: string | null;
}

export interface PlannedMove {
  writes: Array<SortKeyItem & { parentId?: string | null }>;
}

/** The board-order planner of the board storage subsystem; throws when the move is not possible. */
export type BoardMovePlanner = (boards: Board[], request: MoveBoardRequest, viewerId: string | null) => PlannedMove;

interface AppStoreDeps {
  planMove: BoardMovePlanner | null;
  getViewerId: () => string | null;
}

const deps: AppStoreDeps = { planMove: null, getViewerId: () => null };

/** The board storage subsystem installs its planner, the sign-in subsystem the signed-in user's id. */
export function configureAppStore(next: Partial<AppStoreDeps>): void {
  Object.assign(deps, next);
}

export interface FlatBoardEntry {
  board: Board;
  depth: number;
}

export interface AppState {
  theme: Theme;
  boards: Board[];
  templates: Board[];
  sidebarOpen: boolean;
  compactMode: boolean;
  lastActiveBoardId: string | null;

  setTheme(theme: Theme): void;
  toggleTheme(): void;
  setBoards(boards: Board[]): void;
  addBoard(board: Board): void;
  updateBoard(id: string, changes: Partial<Board>): void;
  deleteBoard(id: string): void;
  moveBoard(request: MoveBoardRequest): PlannedMove["writes"] | null;
  setBoardParent(id: string, parentId: string | null): boolean;
  setCompactMode(on: boolean): void;
  toggleCompactMode(): void;
  toggleSidebar(): void;
  setSidebarOpen(open: boolean): void;
  setLastActiveBoardId(id: string | null): void;
  toggleBoardCollapse(id: string): void;
  getChildBoards(parentId: string): Board[];
  getTopLevelBoards(): Board[];
  hasChildren(id: string): boolean;
  getBoardDepth(id: string): number;
  getFlattenedBoardList(): FlatBoardEntry[];
  getBoardAncestors(id: string): Board[];
}

// ---- persistence -------------------------------------------------------------

export function isNarrowWindow(): boolean {
  try {
    return typeof window !== "undefined" && typeof window.matchMedia === "function" && window.matchMedia(NARROW_QUERY).matches;
  } catch {
    return false;
  }
}

export function loadTheme(): Theme {
  try {
    const value = localStorage.getItem(THEME_KEY);
    return value === "light" || value === "dark" ? value : "dark";
  } catch (error) {
    log.warn("Failed to load theme from localStorage", error);
    return "dark";
  }
}

function saveTheme(theme: Theme): void {
  try {
    localStorage.setItem(THEME_KEY, theme);
  } catch (error) {
    log.warn("Failed to save theme to localStorage", error);
  }
}

/** The stored wide-layout sidebar preference (default open). */
export function loadSidebarPreference(): boolean {
  try {
    const raw = localStorage.getItem(SIDEBAR_KEY);
    if (raw === null) return true;
    return JSON.parse(raw) === true;
  } catch (error) {
    log.warn("Failed to load sidebar state from localStorage", error);
    return true;
  }
}

function saveSidebarPreference(open: boolean): void {
  if (isNarrowWindow()) return;
  try {
    localStorage.setItem(SIDEBAR_KEY, JSON.stringify(open));
  } catch (error) {
    log.warn("Failed to save sidebar state to localStorage", error);
  }
}

function loadLastActiveBoardId(): string | null {
  try {
    return localStorage.getItem(LAST_ACTIVE_BOARD_KEY);
  } catch (error) {
    log.warn("Failed to load last active board ID from localStorage", error);
    return null;
  }
}

function saveLastActiveBoardId(id: string | null): void {
  try {
    if (id) localStorage.setItem(LAST_ACTIVE_BOARD_KEY, id);
    else localStorage.removeItem(LAST_ACTIVE_BOARD_KEY);
  } catch (error) {
    log.warn("Failed to save last active board ID to localStorage", error);
  }
}

// ---- tree helpers ------------------------------------------------------------

/** True when `candidate` lies below `ancestorId` in the tree; loops end the walk. */
function isDescendant(boards: Board[], candidate: string, ancestorId: string): boolean {
  const byId = new Map(boards.map((b) => [b.id, b]));
  const seen = new Set<string>();
  let current = byId.get(candidate);
  while (current && !seen.has(current.id)) {
    seen.add(current.id);
    const parent = current.parentId;
    if (!parent) return false;
    if (parent === ancestorId) return true;
    current = byId.get(parent);
  }
  return false;
}

function boardOwner(board: Board): string | null {
  return board.ownerId ?? board.userId ?? null;
}

// ---- the store -----------------------------------------------------------------

export function createAppStore() {
  return create<AppState>()((set, get) => ({
    theme: loadTheme(),
    boards: [],
    templates: [],
    sidebarOpen: isNarrowWindow() ? false : loadSidebarPreference(),
    compactMode: false,
    lastActiveBoardId: loadLastActiveBoardId(),

    setTheme(theme) {
      saveTheme(theme);
      set({ theme });
    },
    toggleTheme() {
      const theme: Theme = get().theme === "light" ? "dark" : "light";
      saveTheme(theme);
      set({ theme });
    },
    setBoards(boards) {
      set({ boards: boards.filter((b) => b.isTemplate !== true), templates: boards.filter((b) => b.isTemplate === true) });
    },
    addBoard(board) {
      const key = board.isTemplate ? "templates" : "boards";
      const list = get()[key];
      if (list.some((b) => b.id === board.id)) return;
      set({ [key]: [...list, board] } as Pick<AppState, "boards" | "templates">);
    },
    updateBoard(id, changes) {
      set({ boards: get().boards.map((b) => (b.id === id ? { ...b, ...changes } : b)) });
    },
    deleteBoard(id) {
      const orphan = (b: Board) => (b.parentId === id ? { ...b, parentId: null } : b);
      set({
        boards: get().boards.filter((b) => b.id !== id).map(orphan),
        templates: get().templates.filter((b) => b.id !== id).map(orphan),
      });
    },
    moveBoard(request) {
      const viewer = deps.getViewerId();
      const { boards } = get();
      const board = boards.find((b) => b.id === request.boardId);
      if (!board) return null;
      const owner = boardOwner(board);
      if (owner !== null && owner !== viewer) {
        log.warn("Boards shared with you keep their owner’s order; not moving", { boardId: request.boardId });
        return null;
      }
      if (request.parentId) {
        const byId = new Map(boards.map((b) => [b.id, b]));
        const seen = new Set<string>();
        let current = byId.get(request.parentId);
        while (current && !seen.has(current.id)) {
          if (current.id === request.boardId || current.parentId === request.boardId) {
            log.warn("Cannot move a board inside its own descendant");
            return null;
          }
          seen.add(current.id);
          current = current.parentId ? byId.get(current.parentId) : undefined;
        }
      }
      let writes: PlannedMove["writes"];
      try {
        if (!deps.planMove) throw new Error("no board-order planner is installed");
        writes = deps.planMove(boards, request, viewer).writes;
      } catch (error) {
        log.warn("Could not plan the board move; leaving the list as it was", error instanceof Error ? error.message : String(error));
        return null;
      }
      const keys = new Map(writes.map((w) => [w.id, w.sortKey]));
      set({
        boards: boards.map((b) => {
          let next = keys.has(b.id) ? { ...b, sortKey: keys.get(b.id) } : b;
          if (b.id === request.boardId) next = { ...next, parentId: request.parentId ?? null };
          return next;
        }),
      });
      return writes;
    },
    setBoardParent(id, parentId) {
      if (id === parentId) return false;
      const { boards } = get();
      if (parentId !== null && isDescendant(boards, parentId, id)) {
        log.warn("Cannot nest a board inside its own descendant");
        return false;
      }
      set({ boards: boards.map((b) => (b.id === id ? { ...b, parentId } : b)) });
      return true;
    },
    setCompactMode(on) {
      if (get().compactMode === on) return;
      if (on) set({ compactMode: true, sidebarOpen: false });
      else set({ compactMode: false, sidebarOpen: isNarrowWindow() ? false : loadSidebarPreference() });
    },
    toggleCompactMode() {
      get().setCompactMode(!get().compactMode);
    },
    toggleSidebar() {
      if (get().compactMode) return;
      const open = !get().sidebarOpen;
      saveSidebarPreference(open);
      set({ sidebarOpen: open });
    },
    setSidebarOpen(open) {
      saveSidebarPreference(open);
      set({ sidebarOpen: open });
    },
    setLastActiveBoardId(id) {
      saveLastActiveBoardId(id);
      set({ lastActiveBoardId: id === "" ? null : id });
    },
    toggleBoardCollapse(id) {
      set({ boards: get().boards.map((b) => (b.id === id ? { ...b, isCollapsed: !b.isCollapsed } : b)) });
    },
    getChildBoards(parentId) {
      return get().boards.filter((b) => b.parentId === parentId);
    },
    getTopLevelBoards() {
      return get().boards.filter((b) => !b.parentId);
    },
    hasChildren(id) {
      return get().boards.some((b) => b.parentId === id);
    },
    getBoardDepth(id) {
      const byId = new Map(get().boards.map((b) => [b.id, b]));
      const seen = new Set<string>();
      let depth = 0;
      let current = byId.get(id);
      while (current && !seen.has(current.id)) {
        seen.add(current.id);
        const parent = current.parentId ? byId.get(current.parentId) : undefined;
        if (!parent) break;
        depth += 1;
        current = parent;
      }
      return depth;
    },
    getFlattenedBoardList() {
      const { boards } = get();
      const out: FlatBoardEntry[] = [];
      const visited = new Set<string>();
      const walk = (board: Board, depth: number) => {
        if (visited.has(board.id)) return;
        visited.add(board.id);
        out.push({ board, depth });
        if (board.isCollapsed) return;
        for (const child of boards) if (child.parentId === board.id) walk(child, depth + 1);
      };
      for (const board of boards) if (!board.parentId) walk(board, 0);
      return out;
    },
    getBoardAncestors(id) {
      const byId = new Map(get().boards.map((b) => [b.id, b]));
      const chain: Board[] = [];
      const seen = new Set<string>([id]);
      let parentId = byId.get(id)?.parentId;
      while (parentId && !seen.has(parentId)) {
        const parent = byId.get(parentId);
        if (!parent) break;
        seen.add(parentId);
        chain.unshift(parent);
        parentId = parent.parentId;
      }
      return chain;
    },
  }));
}

/** The page's one application store. */
export const useAppStore = createAppStore();
