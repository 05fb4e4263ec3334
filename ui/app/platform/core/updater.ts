// The shell's updater and process plugins, typed: look an update up, download
// and install it with progress, restart. Each call rejects with the
// transport's `CoreError` (the core's text unchanged).
import { invoke, shellListen } from "../transport";

/** An update the core found; `rid` names it for the install call. */
export interface UpdateHandle {
  rid: number;
  version: string;
  currentVersion: string;
  date?: string | null;
  body?: string | null;
}

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished"; data?: null };

const PROGRESS_EVENT = "updater-download-progress";
let nextChannel = 1;

export const updaterClient = {
  /** The newer version published, or null when this one is the latest. */
  check: () => invoke<UpdateHandle | null>("plugin:updater|check"),
  /** Downloads, verifies and installs `update`; progress arrives in order on `onEvent`. */
  async downloadAndInstall(update: UpdateHandle, onEvent: (event: DownloadEvent) => void): Promise<void> {
    const channel = nextChannel++;
    const unlisten = await shellListen<{ channel?: number; event?: string; data?: unknown }>(PROGRESS_EVENT, ({ payload }) => {
      if (payload?.channel === channel) onEvent({ event: payload.event, data: payload.data } as DownloadEvent);
    });
    try {
      await invoke<null>("plugin:updater|download_and_install", { rid: update.rid, channel });
    } finally {
      unlisten();
    }
  },
  restart: () => invoke<void>("plugin:process|restart"),
};
