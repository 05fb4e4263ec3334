// The window's board management, wired to the window's stores and the
// validating storage service.
import { createStorageService } from "@/app/platform/storageService";
import { useAppStore } from "@/app/store/appStore";
import { globalSettings } from "@/app/settings/globalSettings";
import { syncStatus } from "@/app/store/syncStatus";
import type { AutoSaveBinding } from "@/app/hooks/useAutoSave";
import type { AutoSaveSource } from "@/app/hooks/autoSaver";
import { boardStore, type BoardStoreState } from "./store/boardStore";
import { createBoardManagement } from "./persistence/boardManagement";

export const storageService = createStorageService();

export const boards = createBoardManagement({
  board: boardStore,
  storage: storageService,
  app: useAppStore,
  getHomeBoardId: () => globalSettings().getState().homeBoardId,
  onPendingChange: () => syncStatus().getState().incrementPendingChanges(),
  setHomeBoardId: (id) => (id ? globalSettings().getState().setHomeBoardId(id) : globalSettings().getState().clearHomeBoardId()),
});

let lastState: BoardStoreState | null = null;
let lastSource: AutoSaveSource = { boardId: null, elements: null, loadGeneration: 0, readOnly: false };

/** What the autosave watches: the open board's element list and load generation; shared boards are never saved. */
function autoSaveSource(): AutoSaveSource {
  const state = boardStore.store.getState();
  if (state === lastState) return lastSource;
  lastState = state;
  const next: AutoSaveSource = {
    boardId: state.currentBoard?.id ?? null,
    elements: state.currentBoard ? state.elements : null,
    loadGeneration: state.boardLoadGeneration,
    readOnly: state.sharedBoardAccess !== null,
  };
  const same =
    next.boardId === lastSource.boardId && next.elements === lastSource.elements && next.loadGeneration === lastSource.loadGeneration && next.readOnly === lastSource.readOnly;
  if (!same) lastSource = next;
  return lastSource;
}

export const boardAutoSave: AutoSaveBinding = {
  subscribe: (listener) => boardStore.store.subscribe(listener),
  getSource: autoSaveSource,
  save: (boardId) => boards.saveBoardData(boardId),
  onSaved: () => syncStatus().getState().incrementPendingChanges(),
};
