// The device settings record under "plixta-global-settings", as far as the
// shell, the board page and the image import read it: grid, image format,
// initial image size (with its time of change and owner) and the home board.
// Other fields of the stored record (palettes, colours, wheel mode…) belong to
// the settings dialog; they are kept as stored whenever this module writes.
//
// The settings dialog may install its own fuller store with
// `installGlobalSettings`; everything here reads through `globalSettings()`.
import { createStore, type StoreApi } from "zustand/vanilla";
import { useStore } from "zustand";

export const GLOBAL_SETTINGS_KEY = "plixta-global-settings";
const LEGACY_SETTINGS_KEY = "plixta-unified-settings";

export type InitialImageSize = "small" | "medium" | "large" | "fit";
export type ImageFormat = "original" | "webp";

export interface GlobalSettings {
  gridSize: number;
  showGrid: boolean;
  initialImageSize: InitialImageSize;
  initialImageSizeUpdatedAt: number;
  initialImageSizeOwnerId: string | null;
  homeBoardId: string | null;
  imageFormat: ImageFormat;
}

export interface GlobalSettingsActions {
  setGridSize(size: number): void;
  setShowGrid(show: boolean): void;
  setInitialImageSize(preset: InitialImageSize): void;
  applySyncedInitialImageSize(preset: InitialImageSize, updatedAt: number, ownerId: string): void;
  setInitialImageSizeOwner(ownerId: string | null): void;
  setHomeBoardId(id: string): void;
  clearHomeBoardId(): void;
  setImageFormat(format: ImageFormat): void;
}

export type GlobalSettingsState = GlobalSettings & GlobalSettingsActions;

const PRESETS: readonly InitialImageSize[] = ["small", "medium", "large", "fit"];
const FORMATS: readonly ImageFormat[] = ["original", "webp"];

const clampGrid = (n: number) => Math.min(100, Math.max(10, n));
const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const isPreset = (v: unknown): v is InitialImageSize => PRESETS.includes(v as InitialImageSize);
const isFormat = (v: unknown): v is ImageFormat => FORMATS.includes(v as ImageFormat);

export const DEFAULT_GLOBAL_SETTINGS: GlobalSettings = {
  gridSize: 20,
  showGrid: true,
  initialImageSize: "medium",
  initialImageSizeUpdatedAt: 0,
  initialImageSizeOwnerId: null,
  homeBoardId: null,
  imageFormat: "original",
};

/** Applies the read rules of each field to a stored record (anything unusable takes its default). */
export function readGlobalSettings(raw: unknown): GlobalSettings {
  const r = isRecord(raw) ? raw : {};
  const at = r.initialImageSizeUpdatedAt;
  const owner = r.initialImageSizeOwnerId;
  const home = r.homeBoardId;
  return {
    gridSize: typeof r.gridSize === "number" && Number.isFinite(r.gridSize) ? clampGrid(r.gridSize) : 20,
    showGrid: typeof r.showGrid === "boolean" ? r.showGrid : true,
    initialImageSize: isPreset(r.initialImageSize) ? r.initialImageSize : "medium",
    initialImageSizeUpdatedAt: typeof at === "number" && Number.isFinite(at) && at >= 0 ? at : 0,
    initialImageSizeOwnerId: typeof owner === "string" && owner !== "" ? owner : null,
    homeBoardId: typeof home === "string" ? home : null,
    imageFormat: isFormat(r.imageFormat) ? r.imageFormat : "original",
  };
}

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

/** Reads the record once, carrying the grid fields over from the older settings key. */
function loadStored(): Record<string, unknown> {
  const current = parseStored(GLOBAL_SETTINGS_KEY);
  const legacy = parseStored(LEGACY_SETTINGS_KEY);
  const record = { ...(current ?? {}) };
  let copied = false;
  if (legacy) {
    if (typeof legacy.gridSize === "number" && Number.isFinite(legacy.gridSize) && typeof record.gridSize !== "number") {
      record.gridSize = clampGrid(legacy.gridSize);
      copied = true;
    }
    if (typeof legacy.showGrid === "boolean" && typeof record.showGrid !== "boolean") {
      record.showGrid = legacy.showGrid;
      copied = true;
    }
  }
  if (copied) {
    try {
      localStorage.setItem(GLOBAL_SETTINGS_KEY, JSON.stringify({ ...record, ...readGlobalSettings(record) }));
      localStorage.removeItem(LEGACY_SETTINGS_KEY);
    } catch {
      // The legacy key stays for the next start.
    }
  }
  return record;
}

export function createGlobalSettingsStore(): StoreApi<GlobalSettingsState> {
  let stored = loadStored();
  return createStore<GlobalSettingsState>((set, get) => {
    const change = (patch: Partial<GlobalSettings>) => {
      const { ...current } = get();
      const next = { ...pickSettings(current), ...patch };
      stored = { ...stored, ...next };
      try {
        localStorage.setItem(GLOBAL_SETTINGS_KEY, JSON.stringify(stored));
      } catch {
        // A failed write keeps the in-memory record; the next write stores it.
      }
      set(patch);
    };
    return {
      ...readGlobalSettings(stored),
      setGridSize: (size) => Number.isFinite(size) && change({ gridSize: clampGrid(size) }),
      setShowGrid: (show) => change({ showGrid: show }),
      setInitialImageSize: (preset) => isPreset(preset) && change({ initialImageSize: preset, initialImageSizeUpdatedAt: Date.now() }),
      applySyncedInitialImageSize: (preset, updatedAt, ownerId) => {
        if (!isPreset(preset) || !Number.isFinite(updatedAt) || updatedAt < 0 || typeof ownerId !== "string" || ownerId === "") return;
        change({ initialImageSize: preset, initialImageSizeUpdatedAt: updatedAt, initialImageSizeOwnerId: ownerId });
      },
      setInitialImageSizeOwner: (ownerId) => {
        if (ownerId !== null && (typeof ownerId !== "string" || ownerId === "")) return;
        if (get().initialImageSizeOwnerId === ownerId) return;
        change({ initialImageSizeOwnerId: ownerId });
      },
      setHomeBoardId: (id) => change({ homeBoardId: id }),
      clearHomeBoardId: () => change({ homeBoardId: null }),
      setImageFormat: (format) => isFormat(format) && change({ imageFormat: format }),
    };
  });
}

function pickSettings(s: GlobalSettings): GlobalSettings {
  return {
    gridSize: s.gridSize,
    showGrid: s.showGrid,
    initialImageSize: s.initialImageSize,
    initialImageSizeUpdatedAt: s.initialImageSizeUpdatedAt,
    initialImageSizeOwnerId: s.initialImageSizeOwnerId,
    homeBoardId: s.homeBoardId,
    imageFormat: s.imageFormat,
  };
}

let active: StoreApi<GlobalSettingsState> | null = null;

/** The window's settings store (created on first use). */
export function globalSettings(): StoreApi<GlobalSettingsState> {
  active ??= createGlobalSettingsStore();
  return active;
}

/** Lets the settings dialog's store take over; it must offer the same fields and actions. */
export function installGlobalSettings(store: StoreApi<GlobalSettingsState>): void {
  active = store;
}

export function useGlobalSettings<T>(selector: (s: GlobalSettingsState) => T): T {
  return useStore(globalSettings(), selector);
}
