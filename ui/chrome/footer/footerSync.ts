// The footer's view of the cloud sync: shown only while signed in. The sync
// subsystem's own status (progress, conflicts, errors) replaces this reading
// of the pending-change count when it is wired.
import { useStore } from "zustand";
import { useAuthState } from "@/app/store/authState";
import { syncStatus } from "@/app/store/syncStatus";
import type { SyncDisplayInputs } from "./footerModel";

export interface FooterSync {
  signedIn: boolean;
  inputs: SyncDisplayInputs;
  onClick(): void;
}

export function useFooterSync(): FooterSync {
  const signedIn = useAuthState((s) => s.signedIn);
  const pendingChanges = useStore(syncStatus(), (s) => s.pendingChanges);
  const isSyncing = useStore(syncStatus(), (s) => s.isSyncing);
  return {
    signedIn,
    inputs: {
      status: isSyncing ? "syncing" : "idle",
      pendingChanges,
      conflictCount: 0,
      lastSyncAt: null,
      errorMessage: null,
      currentOperation: null,
      progressPercent: null,
    },
    onClick: () => undefined,
  };
}
