// Plugs the canvas features into the shell: the element toolbar slot and the
// keyboard-shortcut registration with its help dialog.
import type { ShellContributions } from "@/app/contributions";
import "./index";
import { ShortcutsHelpDialog, useKeyboardShortcuts } from "./shortcuts";
import { BoardToolbar } from "./toolbar";

export const contributions: Partial<ShellContributions> = {
  toolbar: BoardToolbar,
  overlays: [ShortcutsHelpDialog],
  hooks: [useKeyboardShortcuts],
};
