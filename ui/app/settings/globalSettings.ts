// The device settings store: the record of settingsRecord.ts held in memory,
// loaded once from local storage and written back whole after every change.
// Every action checks its input first; input that fails is ignored and
// nothing is written. The settings dialog edits it; the canvas, note and
// to-do creation, image import, the image loader and the board tree read it.
import { createStore, type StoreApi } from "zustand/vanilla";
import { useStore } from "zustand";
import type { ColorEntry, Theme } from "@/elements/colors/families";
import {
  clampGridSize,
  defaultGlobalSettings,
  isImageFormat,
  isInitialImageSize,
  isRecord,
  isValidColor,
  isValidColorPair,
  isWheelMode,
  pickGlobalSettings,
  readGlobalSettings,
  type GlobalSettings,
  type ImageFormat,
  type InitialImageSize,
  type WheelMode,
} from "./settingsRecord";

export * from "./settingsRecord";

export const GLOBAL_SETTINGS_KEY = "plixta-global-settings";
export const LEGACY_SETTINGS_KEY = "plixta-unified-settings";

export interface GlobalSettingsActions {
  setDefaultNoteColor(color: string): void;
  setDefaultTodoColor(color: string): void;
  setCanvasBackground(theme: Theme, color: string): void;
  setNoteColorSlot(index: number, theme: Theme, entry: ColorEntry): void;
  setTodoColorSlot(index: number, theme: Theme, entry: ColorEntry): void;
  getNoteColorsForTheme(theme: Theme): ColorEntry[];
  getTodoColorsForTheme(theme: Theme): ColorEntry[];
  setAllowExternalImages(allow: boolean): void;
  setGridSize(size: number): void;
  setShowGrid(show: boolean): void;
  setInitialImageSize(preset: InitialImageSize): void;
  applySyncedInitialImageSize(preset: InitialImageSize, updatedAt: number, ownerId: string): void;
  setInitialImageSizeOwner(ownerId: string | null): void;
  setWheelMode(mode: WheelMode): void;
  setHomeBoardId(id: string): void;
  clearHomeBoardId(): void;
  setImageFormat(format: ImageFormat): void;
  resetToDefaults(): void;
}

export type GlobalSettingsState = GlobalSettings & GlobalSettingsActions;

function parseStored(key: string): Record<string, unknown> | null {
  try {
    const text = localStorage.getItem(key);
    if (text === null) return null;
    const value: unknown = JSON.parse(text);
    return isRecord(value) ? value : null;
  } catch {
    return null;
  }
}

function writeRecord(record: GlobalSettings): boolean {
  try {
    localStorage.setItem(GLOBAL_SETTINGS_KEY, JSON.stringify(record));
    return true;
  } catch {
    return false;
  }
}

/**
 * Reads the record once at start-up. The grid fields of the older settings
 * key are carried over where the record lacks them; only then is the
 * repaired record written (and the older key removed after that write).
 */
export function loadGlobalSettings(): GlobalSettings {
  const current = parseStored(GLOBAL_SETTINGS_KEY);
  const legacy = parseStored(LEGACY_SETTINGS_KEY);
  const record: Record<string, unknown> = { ...(current ?? {}) };
  let copied = false;
  if (legacy) {
    if (typeof legacy.gridSize === "number" && Number.isFinite(legacy.gridSize) && typeof record.gridSize !== "number") {
      record.gridSize = clampGridSize(legacy.gridSize);
      copied = true;
    }
    if (typeof legacy.showGrid === "boolean" && typeof record.showGrid !== "boolean") {
      record.showGrid = legacy.showGrid;
      copied = true;
    }
  }
  const result = current === null && !copied ? defaultGlobalSettings() : readGlobalSettings(record);
  if (copied && writeRecord(result)) {
    try {
      localStorage.removeItem(LEGACY_SETTINGS_KEY);
    } catch {
      // Removing the older key again at the next start is harmless.
    }
  }
  return result;
}

const validIndex = (index: number) => Number.isInteger(index) && index >= 0 && index < 8;
const isTheme = (theme: unknown): theme is Theme => theme === "light" || theme === "dark";

export function createGlobalSettingsStore(): StoreApi<GlobalSettingsState> {
  const initial = loadGlobalSettings();
  return createStore<GlobalSettingsState>((set, get) => {
    const change = (patch: Partial<GlobalSettings>) => {
      const next = { ...pickGlobalSettings(get()), ...patch };
      // A failed write (storage full or unavailable) keeps the change in
      // memory; the next successful write stores it.
      writeRecord(next);
      set(patch);
    };
    const setSlot = (key: "noteColorPalette" | "todoColorPalette", index: number, theme: Theme, entry: ColorEntry) => {
      if (!validIndex(index) || !isTheme(theme) || !isValidColorPair(entry)) return;
      const palette = get()[key].map((slot) => ({ ...slot }));
      palette[index] = { ...palette[index]!, [theme]: { background: entry.background, text: entry.text } };
      change({ [key]: palette });
    };
    return {
      ...initial,
      setDefaultNoteColor: (color) => isValidColor(color) && change({ defaultNoteColor: color }),
      setDefaultTodoColor: (color) => isValidColor(color) && change({ defaultTodoColor: color }),
      setCanvasBackground: (theme, color) => {
        if (!isTheme(theme) || !isValidColor(color)) return;
        change({ canvasBackground: { ...get().canvasBackground, [theme]: color } });
      },
      setNoteColorSlot: (index, theme, entry) => setSlot("noteColorPalette", index, theme, entry),
      setTodoColorSlot: (index, theme, entry) => setSlot("todoColorPalette", index, theme, entry),
      getNoteColorsForTheme: (theme) => get().noteColorPalette.map((slot) => slot[theme]),
      getTodoColorsForTheme: (theme) => get().todoColorPalette.map((slot) => slot[theme]),
      setAllowExternalImages: (allow) => typeof allow === "boolean" && change({ allowExternalImages: allow }),
      setGridSize: (size) => typeof size === "number" && Number.isFinite(size) && change({ gridSize: clampGridSize(size) }),
      setShowGrid: (show) => typeof show === "boolean" && change({ showGrid: show }),
      setInitialImageSize: (preset) => isInitialImageSize(preset) && change({ initialImageSize: preset, initialImageSizeUpdatedAt: Date.now() }),
      applySyncedInitialImageSize: (preset, updatedAt, ownerId) => {
        if (!isInitialImageSize(preset) || !Number.isFinite(updatedAt) || updatedAt < 0 || typeof ownerId !== "string" || ownerId === "") return;
        change({ initialImageSize: preset, initialImageSizeUpdatedAt: updatedAt, initialImageSizeOwnerId: ownerId });
      },
      setInitialImageSizeOwner: (ownerId) => {
        if (ownerId !== null && (typeof ownerId !== "string" || ownerId === "")) return;
        if (get().initialImageSizeOwnerId === ownerId) return;
        change({ initialImageSizeOwnerId: ownerId });
      },
      setWheelMode: (mode) => isWheelMode(mode) && change({ wheelMode: mode }),
      setHomeBoardId: (id) => change({ homeBoardId: id }),
      clearHomeBoardId: () => change({ homeBoardId: null }),
      setImageFormat: (format) => isImageFormat(format) && change({ imageFormat: format }),
      resetToDefaults: () => change({ ...defaultGlobalSettings(), initialImageSizeUpdatedAt: Date.now() }),
    };
  });
}

let active: StoreApi<GlobalSettingsState> | null = null;

/** The window's settings store (created on first use). */
export function globalSettings(): StoreApi<GlobalSettingsState> {
  active ??= createGlobalSettingsStore();
  return active;
}

export function useGlobalSettings<T>(selector: (s: GlobalSettingsState) => T): T {
  return useStore(globalSettings(), selector);
}
