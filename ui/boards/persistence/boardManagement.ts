// The board management of the window: saving the open board (as an element
// patch against the last saved list when there is one, else whole), opening,
// creating, deleting and reloading boards, and the back stack.
//
// - One save loop per window: a request while a save runs makes the loop run
//   once more with the store's content of that moment.
// - The save baseline becomes the list just sent only when the core answers
//   true (written); false (the file on disk is newer) keeps the old baseline,
//   so the next patch again carries everything changed since then.
// - Elements the store left out at load travel back unchanged in whole saves,
//   so a whole save never deletes what it could not read.
// - A change of the view alone starts no save; when the board is left
//   (another board opens, the page is hidden or goes away) a view that
//   differs from the one in the board's file is saved, so it comes back.
import type { Board, BoardData, ElementRecord } from "@/app/records/board";
import type { CanvasElement } from "@/elements/schema";
import type { StorageService } from "@/app/platform/storageService";
import type { AppState } from "@/app/store/appStore";
import { createLogger } from "@/app/platform/logger";
import { getErrorMessage } from "@/app/platform/errors";
import { notifications } from "@/app/notifications/notifications";
import { HeldEditorError, runSaveBeforeLeaving, runSaveBeforeSwitch } from "@/app/hooks/saveBeforeSwitch";
import type { BoardStore } from "../store/boardStore";
import { BackStack } from "./backStack";
import { emitOnboardingEvent } from "@/app/onboarding/eventChannel";
import { onboarding } from "@/app/onboarding/onboardingStore";
import { loadSourcePolicy } from "@/images/sources/sourcePolicy";

export interface BoardManagementDeps {
  board: BoardStore;
  storage: Pick<StorageService, "getBoard" | "saveBoard" | "saveElementsPatch" | "createBoard" | "deleteBoard" | "listBoards">;
  app: { getState(): AppState };
  /** Flushes the autosave of the open board (the registered save-before-switch). */
  flushPendingSave?: () => Promise<void>;
  /** The same when the page is hidden or goes away (nothing refused stops it). */
  flushBeforeLeaving?: () => Promise<void>;
  getHomeBoardId?: () => string | null;
  setHomeBoardId?: (id: string | null) => void;
  /** Counts one pending change for the sync status. */
  onPendingChange?: () => void;
}

/**
 * Whether `loadBoardData` opened the board; when not, the sentence that tells
 * the user why, and whether the open board held it (its editor or its save),
 * so the same opening can succeed once that is settled.
 */
export type OpenOutcome = { opened: true } | { opened: false; reason: string; held: boolean };

export const OPEN_TEXTS = {
  heldEditor: "The text you are editing cannot be saved as it is. Change it or discard it, then open the board again.",
  unsaved: "The changes to the open board could not be saved, so it stays open: ",
} as const;

const OPEN_FAILURE_TOAST_ID = "board-open-failure";

/**
 * How a failed opening is told: a board that could not be read is an error
 * with the core's text; a board that was not left (its editor or its save
 * held it) says so and why.
 */
function openFailure(stage: "read" | "leave", error: unknown): { kind: "error" | "warning"; title: string; reason: string } {
  if (error instanceof HeldEditorError) return { kind: "warning", title: "Board not opened", reason: OPEN_TEXTS.heldEditor };
  if (stage === "leave") return { kind: "error", title: "Board not opened", reason: OPEN_TEXTS.unsaved + getErrorMessage(error) };
  return { kind: "error", title: "Failed to load board", reason: getErrorMessage(error, "Failed to load board") };
}

/** Elements that differ by identity from the baseline, and the baseline ids no longer present. */
export function elementDifference(baseline: ReadonlyMap<string, unknown>, elements: readonly CanvasElement[]) {
  const changed = elements.filter((el) => baseline.get(el.id) !== el);
  const present = new Set(elements.map((el) => el.id));
  const removedIds = [...baseline.keys()].filter((id) => !present.has(id));
  return { changed, removedIds };
}

export function createBoardManagement(deps: BoardManagementDeps) {
  const log = createLogger({ module: "Boards" });
  // A failed list reload changes nothing on screen; the next reload catches up.
  const reloadLog = createLogger({ bridgeToCore: false });
  const { board: boardStore, storage, app } = deps;
  const baselines = new Map<string, Map<string, CanvasElement>>();
  const loadedSyncVersions = new Map<string, number>();
  const history = new BackStack();
  let loop: Promise<void> | null = null;
  let rerun = false;

  const flush = deps.flushPendingSave ?? runSaveBeforeSwitch;
  const flushLeaving = deps.flushBeforeLeaving ?? runSaveBeforeLeaving;
  // The view in each board's file: read at opening, then the one last written.
  const savedViews = new Map<string, { zoom: number; panX: number; panY: number }>();
  const rememberFileView = (data: BoardData) => savedViews.set(data.board.id, data.viewport ?? { zoom: 1, panX: 0, panY: 0 });

  function setSaveBaseline(boardId: string, elements: readonly CanvasElement[]) {
    baselines.set(boardId, new Map(elements.map((el) => [el.id, el])));
  }
  function resetSaveBaseline(boardId: string) {
    baselines.clear();
    setSaveBaseline(boardId, boardStore.store.getState().elements);
  }
  const dropSaveBaseline = (boardId: string) => void baselines.delete(boardId);
  /** Takes the store's current objects of these elements into the baseline (changes from outside, not local edits). */
  function refreshSaveBaseline(boardId: string, elementIds: readonly string[]) {
    const baseline = baselines.get(boardId);
    if (!baseline || elementIds.length === 0) return;
    const wanted = new Set(elementIds);
    for (const el of boardStore.store.getState().elements) if (wanted.has(el.id)) baseline.set(el.id, el);
  }
  const getSaveBaseline = (boardId: string) => baselines.get(boardId);

  async function attempt(expectedId: string): Promise<void> {
    const { currentBoard, elements, viewport, droppedAtLoad } = boardStore.store.getState();
    if (!currentBoard) throw new Error("No board to save");
    if (expectedId !== currentBoard.id) {
      log.warn("Skipping save: the active board changed before the save ran", { expectedBoardId: expectedId, activeBoardId: currentBoard.id });
      return;
    }
    const view = { zoom: viewport.zoom, panX: viewport.panX, panY: viewport.panY };
    const baseline = baselines.get(currentBoard.id);
    try {
      let written: boolean;
      if (baseline) {
        const { changed, removedIds } = elementDifference(baseline, elements);
        written = await storage.saveElementsPatch({ board: currentBoard, changed: changed as unknown as ElementRecord[], removedIds, viewport: view });
      } else {
        const all = [...elements, ...droppedAtLoad] as unknown as ElementRecord[];
        written = await storage.saveBoard({ board: currentBoard, elements: all, viewport: view });
      }
      if (written === true) {
        setSaveBaseline(currentBoard.id, elements);
        savedViews.set(currentBoard.id, view);
      }
    } catch (error) {
      log.error("Failed to save board", error);
      throw error;
    }
  }

  function saveBoardData(expectedId: string): Promise<void> {
    if (loop) {
      rerun = true;
      return loop;
    }
    loop = (async () => {
      try {
        for (;;) {
          rerun = false;
          try {
            await attempt(expectedId);
          } catch (error) {
            if (!rerun) throw error;
            continue;
          }
          if (!rerun) return;
        }
      } finally {
        loop = null;
      }
    })();
    return loop;
  }

  function currentId(): string | null {
    return boardStore.store.getState().currentBoard?.id ?? null;
  }

  /** Saves the open board when only its view changed since its file was written. */
  async function saveChangedView(): Promise<void> {
    const { currentBoard, viewport, sharedBoardAccess } = boardStore.store.getState();
    if (!currentBoard || sharedBoardAccess !== null || !app.getState().boards.some((b) => b.id === currentBoard.id)) return;
    const saved = savedViews.get(currentBoard.id);
    if (saved && saved.zoom === viewport.zoom && saved.panX === viewport.panX && saved.panY === viewport.panY) return;
    await saveBoardData(currentBoard.id);
    deps.onPendingChange?.();
  }

  async function flushBeforeSwitch(targetId: string) {
    const open = currentId();
    if (open && open !== targetId && app.getState().boards.some((b) => b.id === open)) {
      await flush();
      await saveChangedView();
    }
  }

  /** Before the page is hidden or goes away: the open editor, pending edits and a changed view are saved. */
  async function saveBeforeLeaving(): Promise<void> {
    await flushLeaving();
    await saveChangedView();
  }

  /**
   * Opens a board. The open board is left only once what was typed into it
   * is saved: an editor holding text that cannot be saved, or a save that
   * fails, keeps it open. A failure is shown to the user unless the caller
   * says it shows it itself (`notify: false`); the answer tells either way.
   */
  async function loadBoardData(boardId: string, pushToHistory = true, { notify = true }: { notify?: boolean } = {}): Promise<OpenOutcome> {
    const { actions } = boardStore;
    actions.setLoading(true);
    actions.setError(null);
    let stage: "read" | "leave" = "read";
    try {
      const [data] = await Promise.all([storage.getBoard(boardId), loadSourcePolicy()]);
      stage = "leave";
      await flushBeforeSwitch(boardId);
      const open = currentId();
      if (pushToHistory && open && open !== boardId) history.push(open);
      actions.loadBoard(data);
      rememberFileView(data);
      if (typeof data.board.syncVersion === "number") loadedSyncVersions.set(boardId, data.board.syncVersion);
      else loadedSyncVersions.delete(boardId);
      resetSaveBaseline(boardId);
      app.getState().setLastActiveBoardId(boardId);
      return { opened: true };
    } catch (error) {
      actions.setError(error instanceof Error ? error.message : "Failed to load board");
      const failure = openFailure(stage, error);
      if (error instanceof HeldEditorError) log.warn("Board not opened: the open editor holds text that cannot be saved", { boardId });
      else log.error("Failed to load board", error);
      // One toast tells of the latest opening that failed; a retry replaces it rather than stacking another.
      if (notify) notifications.notify({ type: failure.kind, title: failure.title, message: failure.reason, id: OPEN_FAILURE_TOAST_ID });
      return { opened: false, reason: failure.reason, held: stage === "leave" };
    } finally {
      actions.setLoading(false);
    }
  }

  let autoLoad: "idle" | "loading" | "loaded" = "idle";

  /** Lists the boards; the first caller of a run opens the last active board when it still exists. */
  async function startUp(): Promise<void> {
    let boards: Board[];
    try {
      boards = await storage.listBoards();
      app.getState().setBoards(boards);
    } catch (error) {
      // Without the board list the sidebar is empty: say why instead of looking like a fresh start.
      log.error("Failed to load boards", error);
      notifications.error("Failed to load boards", getErrorMessage(error));
      return;
    }
    if (autoLoad !== "idle" || boards.length === 0) return;
    const last = app.getState().lastActiveBoardId;
    if (!last || !boards.some((b) => b.id === last)) return;
    autoLoad = "loading";
    boardStore.actions.setLoading(true);
    try {
      const [data] = await Promise.all([storage.getBoard(last), loadSourcePolicy()]);
      boardStore.actions.loadBoard(data);
      rememberFileView(data);
      resetSaveBaseline(last);
      autoLoad = "loaded";
      log.info("Auto-loaded last active board", { boardId: last });
    } catch (error) {
      autoLoad = "idle";
      log.error("Failed to auto-load last active board", error);
    } finally {
      boardStore.actions.setLoading(false);
    }
  }

  async function createNewBoard(name: string, options: { isTemplate?: boolean; isSampleBoard?: boolean } = {}): Promise<Board> {
    try {
      const { isSampleBoard = false, ...createOptions } = options;
      const board = await storage.createBoard(name, createOptions);
      app.getState().addBoard(board);
      // The sample board is recorded first, so that its own report does not count as a board of the user's.
      if (isSampleBoard) onboarding().actions.setSampleBoardId(board.id);
      emitOnboardingEvent({ type: "board.created", boardId: board.id });
      deps.onPendingChange?.();
      log.info("Created new board", { boardId: board.id, name });
      return board;
    } catch (error) {
      log.error("Failed to create board", error);
      throw error;
    }
  }

  async function deleteBoardById(boardId: string): Promise<void> {
    try {
      await storage.deleteBoard(boardId);
    } catch (error) {
      log.error("Failed to delete board", error);
      throw error;
    }
    const appState = app.getState();
    appState.deleteBoard(boardId);
    dropSaveBaseline(boardId);
    deps.onPendingChange?.();
    log.info("Deleted board", { boardId });
    if (appState.lastActiveBoardId === boardId) appState.setLastActiveBoardId(null);
    if (deps.getHomeBoardId?.() === boardId) deps.setHomeBoardId?.(null);
    history.removeBoard(boardId);
    if (currentId() === boardId) {
      const next = app.getState().boards[0];
      if (next) await loadBoardData(next.id, false);
      else boardStore.actions.clearBoard();
    }
  }

  async function reloadBoards(label: string): Promise<void> {
    try {
      const boards = await storage.listBoards();
      app.getState().setBoards(boards);
      const open = boardStore.store.getState().currentBoard;
      const entry = open && boards.find((b) => b.id === open.id);
      if (!open || !entry) return;
      const parentDiffers = (entry.parentId ?? null) !== (open.parentId ?? null);
      if (entry.name !== open.name || parentDiffers) {
        const next: Board = { ...open, name: entry.name, updatedAt: entry.updatedAt };
        if (parentDiffers) next.parentId = entry.parentId ?? null;
        boardStore.actions.setCurrentBoard(next);
      }
    } catch (error) {
      reloadLog.warn(`[${label}] Failed to reload boards:`, error);
    }
  }

  /** Renames a board: the open one through its store (a whole save follows), another one through its file. */
  async function renameBoard(boardId: string, name: string): Promise<void> {
    const entry = app.getState().boards.find((b) => b.id === boardId);
    if (!entry) throw new Error("Board not found");
    const renamed = { ...entry, name };
    const open = boardStore.store.getState().currentBoard;
    if (open?.id === boardId) {
      boardStore.actions.setCurrentBoard({ ...open, ...renamed });
      dropSaveBaseline(boardId);
      await saveBoardData(boardId);
    } else {
      const data: BoardData = await storage.getBoard(boardId);
      await storage.saveBoard({ ...data, board: renamed });
    }
    dropSaveBaseline(boardId);
    app.getState().updateBoard(boardId, { name });
    deps.onPendingChange?.();
  }

  async function goBack(): Promise<void> {
    const id = history.pop();
    if (!id) return;
    // Held by the open board, the way back stays for the next try.
    const outcome = await loadBoardData(id, false);
    if (!outcome.opened && outcome.held) history.push(id);
  }

  return {
    saveBoardData,
    saveBeforeLeaving,
    loadBoardData,
    startUp,
    createNewBoard,
    deleteBoardById,
    reloadBoards,
    renameBoard,
    goBack,
    history,
    resetSaveBaseline,
    setSaveBaseline,
    getSaveBaseline,
    dropSaveBaseline,
    refreshSaveBaseline,
    rememberLoadedSyncVersion(boardId: string, version: number | null) {
      if (version === null) loadedSyncVersions.delete(boardId);
      else loadedSyncVersions.set(boardId, version);
    },
    isNewerThanLoaded(boardId: string, version: number | null | undefined) {
      const known = loadedSyncVersions.get(boardId);
      return version === null || version === undefined || known === undefined || version > known;
    },
  };
}

