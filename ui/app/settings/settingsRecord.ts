// The device settings record kept in local storage under
// "plixta-global-settings": its fields, their defaults, and the rule each
// field's stored value passes when it is read (anything unusable takes the
// field's default; palettes are repaired slot by slot).
import { isCssColor } from "@/elements/colors/colorText";
import {
  DEFAULT_CANVAS_BACKGROUND,
  DEFAULT_NOTE_COLOR,
  DEFAULT_NOTE_SLOT_PALETTE,
  DEFAULT_TODO_COLOR,
  DEFAULT_TODO_SLOT_PALETTE,
  migrateLegacyDefaultColor,
  normalizeSlotPalette,
  type ColorEntry,
  type PaletteSlot,
  type SlotPalette,
  type Theme,
} from "@/elements/colors/families";

export type InitialImageSize = "small" | "medium" | "large" | "fit";
export type ImageFormat = "original" | "webp";
export type WheelMode = "pan" | "zoom";

export interface GlobalSettings {
  defaultNoteColor: string;
  defaultTodoColor: string;
  canvasBackground: { light: string; dark: string };
  noteColorPalette: PaletteSlot[];
  todoColorPalette: PaletteSlot[];
  gridSize: number;
  showGrid: boolean;
  allowExternalImages: boolean;
  initialImageSize: InitialImageSize;
  initialImageSizeUpdatedAt: number;
  initialImageSizeOwnerId: string | null;
  wheelMode: WheelMode;
  homeBoardId: string | null;
  imageFormat: ImageFormat;
}

export const INITIAL_IMAGE_SIZES: readonly InitialImageSize[] = ["small", "medium", "large", "fit"];
const FORMATS: readonly ImageFormat[] = ["original", "webp"];
const WHEEL_MODES: readonly WheelMode[] = ["pan", "zoom"];

export const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
export const isInitialImageSize = (v: unknown): v is InitialImageSize => INITIAL_IMAGE_SIZES.includes(v as InitialImageSize);
export const isImageFormat = (v: unknown): v is ImageFormat => FORMATS.includes(v as ImageFormat);
export const isWheelMode = (v: unknown): v is WheelMode => WHEEL_MODES.includes(v as WheelMode);
export const clampGridSize = (n: number): number => Math.min(100, Math.max(10, n));

/** The colour rule of every settings colour (hex, rgb/hsl forms, custom properties, other CSS colours). */
export const isValidColor = (v: unknown): v is string => isCssColor(v);

/** An object whose `background` and `text` are valid colours. */
export function isValidColorPair(v: unknown): v is ColorEntry {
  return isRecord(v) && isValidColor(v.background) && isValidColor(v.text);
}

/** An object whose `light` and `dark` are both valid colour pairs. */
export function isValidPaletteSlot(v: unknown): v is PaletteSlot {
  return isRecord(v) && isValidColorPair(v.light) && isValidColorPair(v.dark);
}

const copyPalette = (palette: SlotPalette): PaletteSlot[] => palette.map((slot) => ({ light: { ...slot.light }, dark: { ...slot.dark } }));

export function defaultGlobalSettings(): GlobalSettings {
  return {
    defaultNoteColor: DEFAULT_NOTE_COLOR,
    defaultTodoColor: DEFAULT_TODO_COLOR,
    canvasBackground: { ...DEFAULT_CANVAS_BACKGROUND },
    noteColorPalette: copyPalette(DEFAULT_NOTE_SLOT_PALETTE),
    todoColorPalette: copyPalette(DEFAULT_TODO_SLOT_PALETTE),
    gridSize: 20,
    showGrid: true,
    allowExternalImages: false,
    initialImageSize: "medium",
    initialImageSizeUpdatedAt: 0,
    initialImageSizeOwnerId: null,
    wheelMode: "pan",
    homeBoardId: null,
    imageFormat: "original",
  };
}

/** A fresh copy of the defaults; kept as a value for readers that compare against it. */
export const DEFAULT_GLOBAL_SETTINGS: Readonly<GlobalSettings> = defaultGlobalSettings();

function repairSide(stored: ColorEntry, fallback: ColorEntry): ColorEntry {
  // A side still on the default background keeps the default's extra tones
  // (strong background, border, accent) under the stored fields.
  if (stored.background.toLowerCase() === fallback.background.toLowerCase()) return { ...fallback, ...stored };
  return { ...stored };
}

/** A stored palette of 8 (or the older 10) slots repaired slot by slot against the default; anything else is the default. */
export function repairPalette(stored: unknown, fallback: SlotPalette): PaletteSlot[] {
  const slots = Array.isArray(stored) ? normalizeSlotPalette(stored as unknown[]) : null;
  if (!slots) return copyPalette(fallback);
  return fallback.map((defaultSlot, i) => {
    const slot = slots[i];
    if (!isValidPaletteSlot(slot)) return { light: { ...defaultSlot.light }, dark: { ...defaultSlot.dark } };
    return { light: repairSide(slot.light, defaultSlot.light), dark: repairSide(slot.dark, defaultSlot.dark) };
  });
}

function readDefaultColor(v: unknown, kind: "note" | "todo"): string {
  if (!isValidColor(v)) return kind === "note" ? DEFAULT_NOTE_COLOR : DEFAULT_TODO_COLOR;
  return migrateLegacyDefaultColor(v, kind);
}

function readBackground(v: unknown): { light: string; dark: string } {
  const r = isRecord(v) ? v : {};
  const side = (theme: Theme) => {
    const value = r[theme];
    return isValidColor(value) ? value : DEFAULT_CANVAS_BACKGROUND[theme];
  };
  return { light: side("light"), dark: side("dark") };
}

/** Applies the read rule of each field to a stored record. */
export function readGlobalSettings(raw: unknown): GlobalSettings {
  const r = isRecord(raw) ? raw : {};
  const at = r.initialImageSizeUpdatedAt;
  const owner = r.initialImageSizeOwnerId;
  const home = r.homeBoardId;
  return {
    defaultNoteColor: readDefaultColor(r.defaultNoteColor, "note"),
    defaultTodoColor: readDefaultColor(r.defaultTodoColor, "todo"),
    canvasBackground: readBackground(r.canvasBackground),
    noteColorPalette: repairPalette(r.noteColorPalette, DEFAULT_NOTE_SLOT_PALETTE),
    todoColorPalette: repairPalette(r.todoColorPalette, DEFAULT_TODO_SLOT_PALETTE),
    gridSize: typeof r.gridSize === "number" && Number.isFinite(r.gridSize) ? clampGridSize(r.gridSize) : 20,
    showGrid: typeof r.showGrid === "boolean" ? r.showGrid : true,
    allowExternalImages: typeof r.allowExternalImages === "boolean" ? r.allowExternalImages : false,
    initialImageSize: isInitialImageSize(r.initialImageSize) ? r.initialImageSize : "medium",
    initialImageSizeUpdatedAt: typeof at === "number" && Number.isFinite(at) && at >= 0 ? at : 0,
    initialImageSizeOwnerId: typeof owner === "string" && owner !== "" ? owner : null,
    wheelMode: isWheelMode(r.wheelMode) ? r.wheelMode : "pan",
    homeBoardId: typeof home === "string" ? home : null,
    imageFormat: isImageFormat(r.imageFormat) ? r.imageFormat : "original",
  };
}

/** The record's own fields of a store state, in the record's key order. */
export function pickGlobalSettings(s: GlobalSettings): GlobalSettings {
  return {
    defaultNoteColor: s.defaultNoteColor,
    defaultTodoColor: s.defaultTodoColor,
    canvasBackground: s.canvasBackground,
    noteColorPalette: s.noteColorPalette,
    todoColorPalette: s.todoColorPalette,
    gridSize: s.gridSize,
    showGrid: s.showGrid,
    allowExternalImages: s.allowExternalImages,
    initialImageSize: s.initialImageSize,
    initialImageSizeUpdatedAt: s.initialImageSizeUpdatedAt,
    initialImageSizeOwnerId: s.initialImageSizeOwnerId,
    wheelMode: s.wheelMode,
    homeBoardId: s.homeBoardId,
    imageFormat: s.imageFormat,
  };
}
