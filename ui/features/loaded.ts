// Everything the board page's editing needs, in one chunk loaded with the board page.
import "./index";
export { BoardToolbar } from "./toolbar";
export { ShortcutsHelpDialog, installKeyboardShortcuts } from "./shortcuts";
