// The update state and its actions for components; each field is subscribed
// separately. The first read in a launch starts the automatic check.
import { useEffect } from "react";
import { useStore } from "zustand";
import { updateFlow, type UpdateFlow } from "./updateFlow";

export function useUpdater(flow: UpdateFlow = updateFlow) {
  useEffect(() => flow.noteRead(), [flow]);
  const s = flow.store;
  return {
    available: useStore(s, (x) => x.available),
    checking: useStore(s, (x) => x.checking),
    downloading: useStore(s, (x) => x.downloading),
    installing: useStore(s, (x) => x.installing),
    error: useStore(s, (x) => x.error),
    offline: useStore(s, (x) => x.offline),
    updateInfo: useStore(s, (x) => x.updateInfo),
    downloadProgress: useStore(s, (x) => x.downloadProgress),
    checkForUpdates: flow.checkForUpdates,
    installUpdate: flow.installUpdate,
    dismissUpdate: flow.dismissUpdate,
  };
}
