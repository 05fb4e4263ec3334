// The rows of the "Keyboard Shortcuts" help dialog: the shortcut table
// grouped by category (in the order categories first occur, `modifiers`
// last), a repeated category and description shown once, and each key drawn
// as its parts.
import type { ShortcutCategory } from "@/features/actions/types";
import type { KeyboardPlatform } from "./platform";
import type { ShortcutDefinition } from "./table";

export const CATEGORY_TITLES: Record<ShortcutCategory, string> = {
  "element-creation": "Element Creation",
  selection: "Selection",
  editing: "Editing",
  rotation: "Rotation",
  layers: "Layers",
  arrange: "Arrange",
  modifiers: "Modifiers",
  other: "Other",
};

export const MODIFIER_ROWS: ReadonlyArray<{ keys: string; description: string }> = [
  { keys: "Shift + Drag", description: "Disable grid snapping" },
  { keys: "Shift + Rotate", description: "Snap to 15 degree angles" },
  { keys: "Shift + Resize", description: "Free resize (ignore aspect ratio)" },
  { keys: "Pinch", description: "Zoom (trackpad)" },
  { keys: "Ctrl + Scroll", description: "Zoom at the cursor" },
  { keys: "Two-finger scroll", description: "Pan" },
  { keys: "Mouse wheel", description: "Pan, or zoom if set to Zoom in Settings" },
];

export interface HelpRow {
  id: string;
  description: string;
  /** The key caps, in order. */
  keys: string[];
}

export interface HelpGroup {
  category: ShortcutCategory;
  title: string;
  rows: HelpRow[];
}

export function shortcutKeyParts(shortcut: Pick<ShortcutDefinition, "key" | "displayKey" | "modifiers">, platform: KeyboardPlatform): string[] {
  const mods = shortcut.modifiers ?? [];
  const mac = platform === "mac";
  const parts: string[] = [];
  if (mods.includes("ctrl")) parts.push(mac ? "Cmd" : "Ctrl");
  if (mods.includes("meta")) parts.push(mac ? "Cmd" : "Win");
  if (mods.includes("alt")) parts.push("Alt");
  if (mods.includes("shift")) parts.push("Shift");
  const key = shortcut.displayKey ?? shortcut.key;
  parts.push(key.length === 1 ? key.toUpperCase() : key);
  return parts;
}

export const formatShortcut = (shortcut: Pick<ShortcutDefinition, "key" | "displayKey" | "modifiers">, platform: KeyboardPlatform): string =>
  shortcutKeyParts(shortcut, platform).join("+");

export function buildHelpGroups(table: readonly ShortcutDefinition[], platform: KeyboardPlatform): HelpGroup[] {
  const groups = new Map<ShortcutCategory, HelpGroup>();
  const seen = new Set<string>();
  for (const shortcut of table) {
    const key = `${shortcut.category}\u0000${shortcut.description}`;
    if (seen.has(key)) continue;
    seen.add(key);
    let group = groups.get(shortcut.category);
    if (!group) {
      group = { category: shortcut.category, title: CATEGORY_TITLES[shortcut.category], rows: [] };
      groups.set(shortcut.category, group);
    }
    group.rows.push({ id: shortcut.id, description: shortcut.description, keys: shortcutKeyParts(shortcut, platform) });
  }
  const modifiers = groups.get("modifiers") ?? { category: "modifiers" as const, title: CATEGORY_TITLES.modifiers, rows: [] };
  groups.delete("modifiers");
  modifiers.rows.push(...MODIFIER_ROWS.map((row, i) => ({ id: `modifier-${i}`, description: row.description, keys: [row.keys] })));
  return [...groups.values(), modifiers];
}
