/**
 * Which colours a note or to-do list is drawn with, and the user's slot
 * palettes. The settings dialog hands its palette copies over through
 * `setUserSlotPalettes`; until it does (or when it hands over nothing) the
 * built-in palettes apply.
 */
import { createStore } from "zustand/vanilla";
import { contrastTextColor } from "./colorText";
import { DEFAULT_NOTE_SLOT_PALETTE, DEFAULT_TODO_SLOT_PALETTE, type ColorEntry, type PaletteSlot, type SlotPalette, type Theme } from "./families";

export interface ColoredElement {
  color?: string;
  colorSlotIndex?: number;
}

const isSlotPalette = (value: unknown): value is SlotPalette =>
  Array.isArray(value) && value.every((slot) => !!slot && typeof slot === "object" && "light" in slot && "dark" in slot);

/**
 * 1. A slot index inside the palette picks that slot for the theme.
 * 2. Else a colour equal (ignoring case) to some slot's light or dark
 *    background follows that slot; any other colour is drawn as itself
 *    with its contrasting text colour.
 * 3. Else the fallback.
 */
export function resolveElementColors(element: ColoredElement, palette: unknown, theme: Theme, fallback: ColorEntry): ColorEntry {
  const slots: SlotPalette = isSlotPalette(palette) ? palette : [];
  const index = element.colorSlotIndex;
  if (typeof index === "number" && Number.isInteger(index) && index >= 0 && index < slots.length) return slots[index]![theme];
  const color = element.color;
  if (color) {
    const wanted = color.toLowerCase();
    const slot = slots.find((s) => s.light.background.toLowerCase() === wanted || s.dark.background.toLowerCase() === wanted);
    return slot ? slot[theme] : { background: color, text: contrastTextColor(color) };
  }
  return fallback;
}

export interface UserSlotPalettes {
  note: SlotPalette | null;
  todo: SlotPalette | null;
}

export const userSlotPalettes = createStore<UserSlotPalettes>(() => ({ note: null, todo: null }));

/** The settings' own palette copies (null for a kind falls back to the built-in palette). */
export function setUserSlotPalettes(next: Partial<UserSlotPalettes>): void {
  userSlotPalettes.setState(next);
}

/** The slot palettes the canvas draws with: the user's copies, else the built-in ones. */
export function activeSlotPalettes(): { note: SlotPalette; todo: SlotPalette } {
  const { note, todo } = userSlotPalettes.getState();
  return { note: note ?? DEFAULT_NOTE_SLOT_PALETTE, todo: todo ?? DEFAULT_TODO_SLOT_PALETTE };
}

const forTheme = (palette: SlotPalette, theme: Theme): ColorEntry[] => palette.map((slot: PaletteSlot) => slot[theme]);

/** The note slot entries for a theme: the settings copies when present, else the built-in ones. */
export function getNotePalette(theme: Theme): ColorEntry[] {
  return forTheme(activeSlotPalettes().note, theme);
}

/** The to-do slot entries for a theme: the settings copies when present, else the built-in ones. */
export function getTodoPalette(theme: Theme): ColorEntry[] {
  return forTheme(activeSlotPalettes().todo, theme);
}

/**
 * The "Color {n}" entries of a note's or to-do list's context menu: one per
 * slot of the user's palette in the current theme. A note whose user palette
 * is empty offers the built-in light note colours; a to-do list then none.
 */
export function contextMenuSlotColors(kind: "note" | "todo", theme: Theme): { label: string; slotIndex: number; background: string; border?: string }[] {
  const palette = activeSlotPalettes()[kind];
  let entries = forTheme(palette, theme);
  if (palette.length === 0) entries = kind === "note" ? forTheme(DEFAULT_NOTE_SLOT_PALETTE, "light") : [];
  return entries.map((e, i) => ({ label: `Color ${i + 1}`, slotIndex: i, background: e.background, border: e.border }));
}
