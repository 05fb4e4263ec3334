// Keyboard shortcuts: the table built from the action registry, the matching
// rules, the platform detection and the application-wide registration.
export { buildShortcutTable, type ShortcutDefinition } from "./table";
export { findShortcut, isTextField, type KeyPress } from "./matching";
export { detectKeyboardPlatform, type KeyboardPlatform } from "./platform";
export { installKeyboardShortcuts, handleShortcutKey } from "./useKeyboardShortcuts";
export { buildHelpGroups, formatShortcut, shortcutKeyParts, CATEGORY_TITLES, MODIFIER_ROWS, type HelpGroup, type HelpRow } from "./help";
export { ShortcutsHelpDialog, openShortcutsHelp, closeShortcutsHelp, isShortcutsHelpOpen, mayOpenHelpFromKey } from "./ShortcutsHelpDialog";
