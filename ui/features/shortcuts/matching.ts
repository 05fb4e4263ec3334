// Matching a key press against the shortcut table.
import type { KeyboardPlatform } from "./platform";
import type { ShortcutDefinition } from "./table";

export interface KeyPress {
  key: string;
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

function keyMatches(shortcut: ShortcutDefinition, press: KeyPress): boolean {
  if (shortcut.useKeyCode && shortcut.keyCodes?.includes(press.code)) return true;
  const names = [shortcut.key, ...(shortcut.alternateKeys ?? [])].map((k) => k.toLowerCase());
  return names.includes(press.key.toLowerCase()) || names.includes(press.code.toLowerCase());
}

function modifiersMatch(shortcut: ShortcutDefinition, press: KeyPress, platform: KeyboardPlatform): boolean {
  const mods = shortcut.modifiers ?? [];
  const mac = platform === "mac";
  const ctrl = mods.includes("ctrl");
  return (
    press.ctrlKey === (ctrl && !mac) &&
    press.metaKey === ((ctrl && mac) || mods.includes("meta")) &&
    press.shiftKey === mods.includes("shift") &&
    press.altKey === mods.includes("alt")
  );
}

/** The first shortcut of the table that the press matches, or null. */
export function findShortcut(table: readonly ShortcutDefinition[], press: KeyPress, platform: KeyboardPlatform, inTextField: boolean): ShortcutDefinition | null {
  for (const shortcut of table) {
    if (inTextField && !shortcut.allowInInputs) continue;
    if (!modifiersMatch(shortcut, press, platform) || !keyMatches(shortcut, press)) continue;
    if (shortcut.enabledWhen && !shortcut.enabledWhen()) continue;
    return shortcut;
  }
  return null;
}

const NON_TEXT_INPUTS = new Set(["button", "checkbox", "color", "file", "hidden", "image", "radio", "range", "reset", "submit"]);

/** A text input, a text area or an editable element. */
export function isTextField(target: EventTarget | null): boolean {
  if (typeof HTMLElement === "undefined" || !(target instanceof HTMLElement)) return false;
  if (target instanceof HTMLInputElement) return !NON_TEXT_INPUTS.has(target.type);
  if (target.tagName === "TEXTAREA" || target.isContentEditable === true) return true;
  return target.closest('[contenteditable]:not([contenteditable="false"])') !== null;
}

/** Inside an open dialog, whose own keys (a focused button's Delete, Space, letters) must not reach the board behind it. */
export function isInDialog(target: EventTarget | null): boolean {
  if (typeof HTMLElement === "undefined" || !(target instanceof HTMLElement)) return false;
  return target.closest('[role="dialog"], [role="alertdialog"]') !== null;
}
