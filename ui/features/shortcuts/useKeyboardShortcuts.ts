// The application's one keyboard-shortcut registration: a key press on the
// window runs the first matching shortcut of the table and cancels the key's
// default action.
import { createLogger } from "@/app/platform/logger";
import { buildShortcutTable, type ShortcutDefinition } from "./table";
import { findShortcut, isInDialog, isTextField } from "./matching";
import { detectKeyboardPlatform, type KeyboardPlatform } from "./platform";

const log = createLogger({ module: "KeyboardShortcuts" });

export function handleShortcutKey(event: KeyboardEvent, table: readonly ShortcutDefinition[], platform: KeyboardPlatform): boolean {
  // A dialog counts as a text field: only the shortcuts meant to work anywhere apply there.
  const shortcut = findShortcut(table, event, platform, isTextField(event.target) || isInDialog(event.target));
  if (!shortcut) return false;
  event.preventDefault();
  try {
    const result = shortcut.handler();
    if (result && typeof (result as Promise<void>).catch === "function") {
      (result as Promise<void>).catch((error: unknown) => log.error(`Shortcut handler error (${shortcut.id}):`, error));
    }
  } catch (error) {
    log.error(`Shortcut handler error (${shortcut.id}):`, error);
  }
  return true;
}

/** Listens to key presses on the window until the answered function is called. */
export function installKeyboardShortcuts(): () => void {
  const table = buildShortcutTable();
  const platform = detectKeyboardPlatform();
  const onKeyDown = (event: KeyboardEvent) => {
    handleShortcutKey(event, table, platform);
  };
  window.addEventListener("keydown", onKeyDown);
  return () => window.removeEventListener("keydown", onKeyDown);
}
