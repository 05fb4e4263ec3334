/**
 * Aspect-ratio settings of the crop editor: the presets, the orientation,
 * the custom ratio (kept in local storage) and the ratio label shown while
 * dragging. Ratios here are picture pixels, width over height, unless a name
 * says "fractions" (crop width over crop height).
 */
import { z } from "zod";

export type Orientation = "landscape" | "portrait";

export interface AspectPreset {
  id: string;
  /** Long side over short side; null for `free`; "own" for the picture's own ratio. */
  longRatio: number | null | "own";
  landscapeLabel: string;
  portraitLabel: string;
}

export const ASPECT_PRESETS: readonly AspectPreset[] = [
  { id: "free", longRatio: null, landscapeLabel: "Free", portraitLabel: "Free" },
  { id: "original", longRatio: "own", landscapeLabel: "Original", portraitLabel: "Original" },
  { id: "1:1", longRatio: 1, landscapeLabel: "1:1", portraitLabel: "1:1" },
  { id: "4:5", longRatio: 5 / 4, landscapeLabel: "5:4", portraitLabel: "4:5" },
  { id: "3:2", longRatio: 3 / 2, landscapeLabel: "3:2", portraitLabel: "2:3" },
  { id: "4:3", longRatio: 4 / 3, landscapeLabel: "4:3", portraitLabel: "3:4" },
  { id: "16:9", longRatio: 16 / 9, landscapeLabel: "16:9", portraitLabel: "9:16" },
  { id: "a-series", longRatio: Math.SQRT2, landscapeLabel: "√2:1", portraitLabel: "1:√2" },
  { id: "2.39:1", longRatio: 2.39, landscapeLabel: "2.39:1", portraitLabel: "1:2.39" },
  { id: "21:9", longRatio: 21 / 9, landscapeLabel: "21:9", portraitLabel: "9:21" },
];

export const CUSTOM_PRESET_ID = "custom";
export const CUSTOM_LABEL = "Custom";

export function presetLabel(id: string, orientation: Orientation): string {
  const preset = ASPECT_PRESETS.find((p) => p.id === id);
  if (!preset) return CUSTOM_LABEL;
  return orientation === "portrait" ? preset.portraitLabel : preset.landscapeLabel;
}

const isRatio = (r: number) => Number.isFinite(r) && r > 0;

/** The picture's own orientation: portrait only when taller than wide. */
export const naturalOrientation = (naturalWidth: number, naturalHeight: number): Orientation =>
  naturalHeight > naturalWidth ? "portrait" : "landscape";

export const otherOrientation = (o: Orientation): Orientation => (o === "portrait" ? "landscape" : "portrait");

export interface CustomRatio {
  width: number;
  height: number;
}

export const DEFAULT_CUSTOM_RATIO: Readonly<CustomRatio> = Object.freeze({ width: 5, height: 7 });
const MAX_CUSTOM_VALUE = 10_000;

export const isCustomValue = (n: number): boolean => Number.isFinite(n) && n > 0 && n <= MAX_CUSTOM_VALUE;

/** One custom field's text as a number, or null: plain decimals only, a comma standing for the point. */
export function parseCustomValue(text: string): number | null {
  const normalized = text.trim().replace(",", ".");
  if (!/^(?:\d+(?:\.\d*)?|\.\d+)$/.test(normalized)) return null;
  const n = Number(normalized);
  return isCustomValue(n) ? n : null;
}

export interface CustomDraft {
  width: string;
  height: string;
}

export function parseCustomDraft(draft: CustomDraft): CustomRatio | null {
  const width = parseCustomValue(draft.width);
  const height = parseCustomValue(draft.height);
  return width === null || height === null ? null : { width, height };
}

/** A number for a custom field: at most six decimals, no trailing zeros. */
export const formatCustomValue = (n: number): string => String(Number(n.toFixed(6)));

export const draftOf = (ratio: CustomRatio): CustomDraft => ({ width: formatCustomValue(ratio.width), height: formatCustomValue(ratio.height) });

export const CUSTOM_RATIO_STORAGE_KEY = "plixta-crop-custom-ratio";

const storedRatioSchema = z.object({
  width: z.number().refine(isCustomValue),
  height: z.number().refine(isCustomValue),
});

function storage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

/** The stored custom ratio; anything missing or unreadable reads as 5 : 7. */
export function readCustomRatio(): CustomRatio {
  try {
    const text = storage()?.getItem(CUSTOM_RATIO_STORAGE_KEY);
    if (!text) return { ...DEFAULT_CUSTOM_RATIO };
    const parsed = storedRatioSchema.safeParse(JSON.parse(text));
    return parsed.success ? { width: parsed.data.width, height: parsed.data.height } : { ...DEFAULT_CUSTOM_RATIO };
  } catch {
    return { ...DEFAULT_CUSTOM_RATIO };
  }
}

/** Stores a valid custom ratio; invalid ones and storage failures are ignored. */
export function writeCustomRatio(ratio: CustomRatio): void {
  if (!isCustomValue(ratio.width) || !isCustomValue(ratio.height)) return;
  try {
    storage()?.setItem(CUSTOM_RATIO_STORAGE_KEY, JSON.stringify({ width: ratio.width, height: ratio.height }));
  } catch {
    // A full or disabled storage only loses the remembered ratio.
  }
}

export interface AspectSettings {
  presetId: string;
  orientation: Orientation;
  customDraft: CustomDraft;
}

/** The pixel ratio the settings ask for, or null when they ask for none. */
export function settingsPixelRatio(settings: AspectSettings, naturalWidth: number, naturalHeight: number): number | null {
  if (settings.presetId === CUSTOM_PRESET_ID) {
    const custom = parseCustomDraft(settings.customDraft);
    return custom ? custom.width / custom.height : null;
  }
  const preset = ASPECT_PRESETS.find((p) => p.id === settings.presetId);
  if (!preset || preset.longRatio === null) return null;
  let long: number;
  if (preset.longRatio === "own") {
    const own = naturalWidth / naturalHeight;
    if (!isRatio(own)) return null;
    long = Math.max(own, 1 / own);
  } else {
    long = preset.longRatio;
  }
  return settings.orientation === "portrait" ? 1 / long : long;
}

/** A pixel ratio in crop fractions of a naturalWidth × naturalHeight picture. */
export const pixelToFractionRatio = (pixelRatio: number, naturalWidth: number, naturalHeight: number): number =>
  (pixelRatio * naturalHeight) / naturalWidth;

const LABEL_TOLERANCE = 0.005;

/** The label of a pixel ratio: a preset's name when within half a percent of it, else "W.WW:1" or "1:H.HH". */
export function formatCropRatioLabel(ratio: number): string {
  if (!isRatio(ratio)) return "";
  for (const preset of ASPECT_PRESETS) {
    if (typeof preset.longRatio !== "number") continue;
    const candidates: Array<[number, string]> = [
      [preset.longRatio, preset.landscapeLabel],
      [1 / preset.longRatio, preset.portraitLabel],
    ];
    for (const [candidate, label] of candidates) {
      if (Math.abs(ratio - candidate) / candidate < LABEL_TOLERANCE) return label;
    }
  }
  return ratio >= 1 ? `${ratio.toFixed(2)}:1` : `1:${(1 / ratio).toFixed(2)}`;
}
