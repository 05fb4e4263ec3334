// Keeping the main window above all others. The core is asked once per launch
// whether the window can be pinned; a stored "true" under `plixta-window-pin`
// pins it again at start. The stored choice changes only on a successful
// toggle, and a toggle while a change is pending does nothing.
import { createStore, type StoreApi } from "zustand/vanilla";
import { useStore } from "zustand";
import { shellClient } from "@/app/platform/core/shell";
import { createLogger } from "@/app/platform/logger";
import { notifications } from "@/app/notifications/notifications";

export const WINDOW_PIN_STORAGE_KEY = "plixta-window-pin";
const PLAIN_TOAST_MS = 4000;

export interface PinSupport {
  supported: boolean;
  reason: string | null;
}

export interface WindowPinState {
  support: PinSupport | null;
  persisted: boolean;
  applied: boolean;
  busy: boolean;
}

export type ToggleResult = "checking" | "unsupported" | "busy" | "failed" | "pinned" | "unpinned";

export interface WindowPinDeps {
  windowPinSupport(): Promise<unknown>;
  setAlwaysOnTop(value: boolean): Promise<unknown>;
  storage: Pick<Storage, "getItem" | "setItem"> | null;
  toast: { info(title: string): void; error(title: string): void };
}

const log = createLogger({ module: "WindowPin" });

export const STILL_CHECKING_TEXT = "Still checking whether this window can be kept on top";
export const TOGGLE_FAILED_TEXT = "Could not change whether the window stays on top";

export function unsupportedText(reason: string | null): string {
  return reason === "wayland" ? "Not available on Wayland; use your window manager's keep-above" : "Keeping the window on top is not available here";
}

function readPersisted(storage: WindowPinDeps["storage"]): boolean {
  try {
    return storage?.getItem(WINDOW_PIN_STORAGE_KEY) === "true";
  } catch {
    return false;
  }
}

function readSupport(answer: unknown): PinSupport {
  const value = answer as { supported?: unknown; reason?: unknown } | null;
  if (typeof value !== "object" || value === null || typeof value.supported !== "boolean") throw new Error("malformed pin support");
  return { supported: value.supported, reason: typeof value.reason === "string" ? value.reason : null };
}

export function createWindowPin(deps: WindowPinDeps) {
  const store: StoreApi<WindowPinState> = createStore<WindowPinState>(() => ({
    support: null,
    persisted: readPersisted(deps.storage),
    applied: false,
    busy: false,
  }));
  let started: Promise<void> | null = null;

  async function start(): Promise<void> {
    let support: PinSupport;
    try {
      support = readSupport(await deps.windowPinSupport());
    } catch (error) {
      log.warn("Could not determine whether the window can be pinned", error);
      support = { supported: false, reason: "unknown" };
    }
    store.setState({ support });
    if (!support.supported || !store.getState().persisted) return;
    try {
      await deps.setAlwaysOnTop(true);
      store.setState({ applied: true });
    } catch (error) {
      log.warn("Could not restore the pinned window", error);
    }
  }

  const init = (): Promise<void> => (started ??= start());

  async function toggle(): Promise<ToggleResult> {
    const { support, busy, applied } = store.getState();
    if (support === null) return "checking";
    if (!support.supported) return "unsupported";
    if (busy) return "busy";
    const target = !applied;
    store.setState({ busy: true });
    try {
      await deps.setAlwaysOnTop(target);
    } catch (error) {
      log.error("Could not change always-on-top", error);
      store.setState({ busy: false });
      return "failed";
    }
    try {
      deps.storage?.setItem(WINDOW_PIN_STORAGE_KEY, target ? "true" : "false");
    } catch {
      // the choice holds for this launch
    }
    store.setState({ applied: target, persisted: target, busy: false });
    return target ? "pinned" : "unpinned";
  }

  async function toggleWithFeedback(): Promise<ToggleResult> {
    const result = await toggle();
    if (result === "unsupported") deps.toast.info(unsupportedText(store.getState().support?.reason ?? null));
    else if (result === "checking") deps.toast.info(STILL_CHECKING_TEXT);
    else if (result === "failed") deps.toast.error(TOGGLE_FAILED_TEXT);
    return result;
  }

  return { store, init, toggle, toggleWithFeedback };
}

export type WindowPin = ReturnType<typeof createWindowPin>;

function browserStorage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

let pagePin: WindowPin | null = null;
/** The page's window pin, created on first use. */
export function windowPin(): WindowPin {
  pagePin ??= createWindowPin({
    windowPinSupport: () => shellClient.windowPinSupport(),
    setAlwaysOnTop: (value) => shellClient.setAlwaysOnTop(value),
    storage: browserStorage(),
    toast: {
      info: (title) => void notifications.info(title, undefined, PLAIN_TOAST_MS),
      error: (title) => void notifications.error(title, undefined, PLAIN_TOAST_MS),
    },
  });
  return pagePin;
}

export function useWindowPin<T>(select: (state: WindowPinState) => T): T {
  return useStore(windowPin().store, select);
}
