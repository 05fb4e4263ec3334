// The desktop shell's commands, typed: files, dialogs, the clipboard, the
// opener, the window, the app version, the export file, the core log and the
// core's events. The page's one way to them; each call rejects with the
// transport's `CoreError` (the core's text unchanged).
import { invoke, shellListen, type ShellEventHandler, type UnlistenFn } from "../transport";
import type { FileDialogFilter } from "../adapters/types";

export { installEventHub } from "../transport";

export const shellClient = {
  readFile: (path: string) => invoke<unknown>("plugin:fs|read_file", { path }),
  openFileDialog: (options: { multiple: boolean; filters: FileDialogFilter[]; title?: string }) => invoke<unknown>("plugin:dialog|open", { options }),
  /** The folder dialog; answers the chosen folder, or null when cancelled. */
  pickFolder: (title: string) => invoke<unknown>("plugin:dialog|open", { options: { directory: true, title } }),
  /** A clipboard picture as an image resource id, or null when there is none. */
  readClipboardImage: () => invoke<unknown>("plugin:clipboard-manager|read_image"),
  imageSize: (rid: unknown) => invoke<{ width: number; height: number }>("plugin:image|size", { rid }),
  imageRgba: (rid: unknown) => invoke<unknown>("plugin:image|rgba", { rid }),
  readClipboardText: () => invoke<unknown>("plugin:clipboard-manager|read_text"),
  writeClipboardText: (text: string) => invoke<void>("plugin:clipboard-manager|write_text", { text }),
  openUrl: (url: string) => invoke<void>("plugin:opener|open_url", { url }),
  appVersion: () => invoke<unknown>("plugin:app|version"),
  windowPinSupport: () => invoke<{ supported?: boolean; reason?: string | null } | null>("get_window_pin_support"),
  setAlwaysOnTop: (value: boolean) => invoke<void>("plugin:window|set_always_on_top", { value }),
  /** The save dialog of an export; answers the chosen path, or null when cancelled. */
  pickExportPath: (defaultName: string, extension: string) => invoke<string | null>("pick_export_path", { defaultName, extension }),
  /** Writes an export's bytes to the path (sent base64-encoded as UTF-8). */
  saveExportFile: (bytes: Uint8Array, encodedPath: string) => invoke<null>("save_export_file", bytes, { headers: { "x-export-path": encodedPath } }),
  log: (level: number, message: string) => invoke<void>("plugin:log|log", { level, message }),
  listen: <T = unknown>(event: string, handler: ShellEventHandler<T>): Promise<UnlistenFn> => shellListen(event, handler),
  emit: (event: string, payload: unknown) => invoke<void>("plugin:event|emit", { event, payload: payload ?? null }),
};
