/**
 * The update flow of one launch: the update state, the automatic check on the
 * first read, manual checks, the install with its progress, and dismissal.
 * Everything runs on the page's one thread; a check generation makes the last
 * started check the only one whose result reaches the state. `checkForUpdates`
 * and `installUpdate` never reject.
 */
import { createStore, type StoreApi } from "zustand/vanilla";
import { createLogger, type Logger } from "@/app/platform/logger";
import { updaterClient, type DownloadEvent, type UpdateHandle } from "@/app/platform/core/updater";

export interface UpdateInfo {
  version: string;
  currentVersion: string;
  body?: string | null;
  date?: string | null;
}

export interface UpdateState {
  available: boolean;
  checking: boolean;
  downloading: boolean;
  installing: boolean;
  error: string | null;
  offline: boolean;
  updateInfo: UpdateInfo | null;
  downloadProgress: number;
}

export type CheckResult = "update-available" | "up-to-date" | "offline" | "error";
export type CheckSource = "auto" | "manual";

export interface UpdaterPlatform {
  check(): Promise<UpdateHandle | null>;
  downloadAndInstall(update: UpdateHandle, onEvent: (event: DownloadEvent) => void): Promise<void>;
  restart(): Promise<void>;
}

export interface UpdateFlowDeps {
  platform?: UpdaterPlatform;
  logger?: Logger;
  /** The window whose `online` event re-runs a check after a network failure (none: never). */
  window?: Pick<Window, "addEventListener" | "removeEventListener"> | null;
}

export const INITIAL_UPDATE_STATE: UpdateState = {
  available: false,
  checking: false,
  downloading: false,
  installing: false,
  error: null,
  offline: false,
  updateInfo: null,
  downloadProgress: 0,
};

/** The failure's text as the rules read it: a bare text, an error's message, an object's `error`, else "". */
export function failureText(failure: unknown): string {
  if (typeof failure === "string") return failure;
  if (failure instanceof Error) return failure.message;
  if (typeof failure === "object" && failure !== null) {
    const o = failure as Record<string, unknown>;
    if (typeof o.name === "string" && typeof o.message === "string") return o.message;
    if (typeof o.error === "string") return o.error;
  }
  return "";
}

export type CheckFailureKind = "missing-service" | "network" | "error";

/** How a failed check is treated, from its lower-cased text. */
export function classifyCheckFailure(failure: unknown): CheckFailureKind {
  const text = failureText(failure).toLowerCase();
  if (text.includes("plugin not found") && text.includes("updater")) return "missing-service";
  if (text !== "" && (text.startsWith("error sending request") || text.startsWith("error decoding response body"))) return "network";
  return "error";
}

const INSTALL_FAILURE_ROWS: ReadonlyArray<{ words: readonly string[]; text: string }> = [
  { words: ["signature", "pubkey", "verify"], text: "Update verification failed. The update signature could not be verified." },
  { words: ["permission", "access denied", "elevated"], text: "Permission denied. Try running the app as administrator." },
  { words: ["network", "download", "fetch"], text: "Download failed. Please check your internet connection and try again." },
  { words: ["disk", "space", "storage"], text: "Not enough disk space. Please free up space and try again." },
];

/** The text the failure card shows for a failed install. */
export function installFailureText(failure: unknown): string {
  if (!(failure instanceof Error)) return "Failed to install update";
  const message = failure.message.toLowerCase();
  const row = INSTALL_FAILURE_ROWS.find((r) => r.words.some((word) => message.includes(word)));
  return row ? row.text : failure.message;
}

export interface UpdateFlow {
  store: StoreApi<UpdateState>;
  checkForUpdates(options?: { source?: CheckSource }): Promise<CheckResult>;
  installUpdate(): Promise<void>;
  dismissUpdate(): void;
  /** Called on every read of the update state: the first one starts the automatic check. */
  noteRead(): void;
}

export function createUpdateFlow(deps: UpdateFlowDeps = {}): UpdateFlow {
  const platform = deps.platform ?? updaterClient;
  const log = deps.logger ?? createLogger({ module: "Updater" });
  const win = deps.window === undefined ? (typeof window === "undefined" ? null : window) : deps.window;
  const store = createStore<UpdateState>(() => ({ ...INITIAL_UPDATE_STATE }));
  const patch = (changes: Partial<UpdateState>) => store.setState(changes);

  let autoChecked = false;
  let generation = 0;
  let onlineListener: (() => void) | null = null;

  function removeConnectivityListener(): void {
    if (onlineListener && win) win.removeEventListener("online", onlineListener);
    onlineListener = null;
  }

  function registerConnectivityListener(): void {
    if (onlineListener || !win) return;
    const listener = () => {
      removeConnectivityListener();
      log.info("Connectivity returned; re-running the update check");
      void checkForUpdates({ source: "auto" });
    };
    onlineListener = listener;
    win.addEventListener("online", listener);
  }

  async function checkForUpdates(options: { source?: CheckSource } = {}): Promise<CheckResult> {
    const source = options.source ?? "manual";
    log.info("Starting update check", { source });
    const mine = ++generation;
    const stale = () => {
      if (generation === mine) return false;
      log.debug("Discarding a superseded update check result", { source, generation: mine });
      return true;
    };
    patch({ checking: true, error: null, offline: false });
    let update: UpdateHandle | null;
    try {
      update = await platform.check();
      log.debug("Check result", { hasUpdate: update !== null });
    } catch (failure) {
      return checkFailed(failure, source, stale);
    }
    if (stale()) return update ? "update-available" : "up-to-date";
    removeConnectivityListener();
    if (update) {
      log.info("Update available", { version: update.version, currentVersion: update.currentVersion, bodyPreview: (update.body ?? "").slice(0, 100), date: update.date });
      patch({ available: true, checking: false, updateInfo: { version: update.version, currentVersion: update.currentVersion, body: update.body, date: update.date } });
      return "update-available";
    }
    log.info("No update available (already on latest version)");
    patch({ available: false, checking: false, updateInfo: null });
    return "up-to-date";
  }

  function checkFailed(failure: unknown, source: CheckSource, stale: () => boolean): CheckResult {
    const kind = classifyCheckFailure(failure);
    if (kind === "missing-service") {
      log.info("Updater plugin not registered (mobile build); treating as up-to-date");
      if (!stale()) {
        removeConnectivityListener();
        patch({ available: false, checking: false, updateInfo: null });
      }
      return "up-to-date";
    }
    const network = kind === "network";
    if (network) log.warn("Update check could not reach the network", { source });
    else log.error("Failed to check for updates", failure);
    const result: CheckResult = network ? "offline" : "error";
    if (stale()) return result;
    if (source === "auto") {
      patch({ checking: false });
    } else {
      const text = failureText(failure);
      patch({ checking: false, offline: network, error: network ? null : text !== "" ? text : "Failed to check for updates" });
    }
    if (network) registerConnectivityListener();
    else removeConnectivityListener();
    return result;
  }

  async function installUpdate(): Promise<void> {
    if (store.getState().updateInfo === null) {
      log.warn("installUpdate called but no updateInfo available");
      return;
    }
    log.info("Starting update download and install");
    patch({ downloading: true, error: null, downloadProgress: 0 });
    try {
      log.debug("Re-checking for update");
      const fresh = await platform.check();
      if (!fresh) {
        log.error("Update no longer available");
        throw new Error("Update no longer available");
      }
      log.debug("Starting download");
      let total = 0;
      let received = 0;
      await platform.downloadAndInstall(fresh, (event) => {
        switch (event.event) {
          case "Started":
            log.debug("Download started");
            total = event.data?.contentLength ?? 0;
            received = 0;
            patch({ downloading: true, downloadProgress: 0 });
            break;
          case "Progress": {
            received += event.data.chunkLength;
            const percent = total > 0 ? (received / total) * 100 : 0;
            log.debug("Download progress", { progress: percent.toFixed(1) });
            patch({ downloadProgress: percent });
            break;
          }
          case "Finished":
            log.info("Download finished, starting installation");
            patch({ downloading: false, installing: true });
            break;
        }
      });
      log.info("Relaunching app to apply update");
      await platform.restart();
    } catch (failure) {
      log.error("Failed to install update", failure);
      patch({ downloading: false, installing: false, error: installFailureText(failure) });
    }
  }

  function dismissUpdate(): void {
    patch({ available: false, updateInfo: null, error: null, offline: false });
  }

  function noteRead(): void {
    if (autoChecked) return;
    autoChecked = true;
    log.info("Auto-checking for updates on app launch");
    void checkForUpdates({ source: "auto" });
  }

  return { store, checkForUpdates, installUpdate, dismissUpdate, noteRead };
}

/** The page's one update flow. */
export const updateFlow: UpdateFlow = createUpdateFlow();
export const checkForUpdates = updateFlow.checkForUpdates;
