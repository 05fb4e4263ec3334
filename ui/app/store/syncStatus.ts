// The pending-change count of the sync status: every successful save,
// creation and deletion of a board adds one; the automatic sync starts from a
// non-zero count and resets it. The sync subsystem may install a fuller store
// with the same members (`installSyncStatus`). While nobody is signed in
// nothing syncs, so the count is shown as zero.
import { createStore, type StoreApi } from "zustand/vanilla";
import { useStore } from "zustand";

export interface SyncStatusState {
  pendingChanges: number;
  /** Changes counted while a sync ran (the sync decides whether to run again). */
  changesDuringSync: number;
  isSyncing: boolean;
  /** Finished syncs that pushed the pending changes (the token of the automatic re-publish). */
  pushedSyncCycles: number;
  /** When the last sync completed successfully since the page started, or null. */
  lastSyncAt: string | null;
  incrementPendingChanges(): void;
  resetPendingChanges(): void;
  /** Back to the initial state (sign-out: nothing of the account's syncs stays). */
  reset(): void;
}

export function createSyncStatusStore(): StoreApi<SyncStatusState> {
  const initial = { pendingChanges: 0, changesDuringSync: 0, isSyncing: false, pushedSyncCycles: 0, lastSyncAt: null };
  return createStore<SyncStatusState>((set, get) => ({
    ...initial,
    incrementPendingChanges: () =>
      set({ pendingChanges: get().pendingChanges + 1, changesDuringSync: get().changesDuringSync + (get().isSyncing ? 1 : 0) }),
    resetPendingChanges: () => set({ pendingChanges: 0, changesDuringSync: 0 }),
    reset: () => set(initial),
  }));
}

let active: StoreApi<SyncStatusState> | null = null;

export function syncStatus(): StoreApi<SyncStatusState> {
  active ??= createSyncStatusStore();
  return active;
}

export function installSyncStatus(store: StoreApi<SyncStatusState>): void {
  active = store;
}

/** The count to show: zero while signed out. */
export function usePendingChangeCount(signedIn: boolean): number {
  const count = useStore(syncStatus(), (s) => s.pendingChanges);
  return signedIn ? count : 0;
}
