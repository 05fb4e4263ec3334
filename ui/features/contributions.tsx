// Plugs the canvas features into the shell: the element toolbar slot and the
// keyboard-shortcut registration.
import type { ShellContributions } from "@/app/contributions";
import "./index";
import { useKeyboardShortcuts } from "./shortcuts";
import { BoardToolbar } from "./toolbar";

export const contributions: Partial<ShellContributions> = {
  toolbar: BoardToolbar,
  hooks: [useKeyboardShortcuts],
};
