/**
 * The crop editor's state and its transitions, kept apart from the dialog so
 * that every rule can be checked without a page. The state lives while the
 * editor is open; only the custom ratio outlives it (in local storage).
 */
import {
  FULL_CROP,
  INITIAL_CROP,
  fitCropToRatio,
  isCropped,
  elementCrop,
  moveOrResizeCrop,
  resizeCropWithRatio,
  type CropDragMode,
  type CropRect,
} from "./cropGeometry";
import {
  CUSTOM_PRESET_ID,
  draftOf,
  naturalOrientation,
  otherOrientation,
  parseCustomDraft,
  pixelToFractionRatio,
  readCustomRatio,
  settingsPixelRatio,
  writeCustomRatio,
  type AspectSettings,
  type CustomDraft,
  type Orientation,
} from "./aspect";

export interface NaturalSize {
  width: number;
  height: number;
}

export interface CropDrag {
  mode: CropDragMode;
  startCrop: CropRect;
  startX: number;
  startY: number;
}

export interface CropEditorState {
  crop: CropRect;
  presetId: string;
  /** The orientation the user chose, or null for the picture's own. */
  chosenOrientation: Orientation | null;
  customDraft: CustomDraft;
  /** The crop when a custom field received focus, so that typing digits fits from it each time. */
  focusBase: CropRect | null;
  drag: CropDrag | null;
}

/** The size the editor works with: the element's recorded size, else the loaded picture's, else 1. */
export function editorNaturalSize(
  el: { originalWidth: number; originalHeight: number },
  picture: { naturalWidth?: number; naturalHeight?: number } | null | undefined,
): NaturalSize {
  const pick = (own: number, loaded: number | undefined) =>
    Number.isFinite(own) && own > 0 ? own : loaded !== undefined && Number.isFinite(loaded) && loaded > 0 ? loaded : 1;
  return { width: pick(el.originalWidth, picture?.naturalWidth), height: pick(el.originalHeight, picture?.naturalHeight) };
}

export function initialCropEditorState(el: { crop?: unknown }): CropEditorState {
  return {
    crop: isCropped(el) ? elementCrop(el) : { ...INITIAL_CROP },
    presetId: "free",
    chosenOrientation: null,
    customDraft: draftOf(readCustomRatio()),
    focusBase: null,
    drag: null,
  };
}

export const orientationOf = (state: CropEditorState, size: NaturalSize): Orientation =>
  state.chosenOrientation ?? naturalOrientation(size.width, size.height);

const settingsOf = (state: CropEditorState, size: NaturalSize, orientation = orientationOf(state, size)): AspectSettings => ({
  presetId: state.presetId,
  orientation,
  customDraft: state.customDraft,
});

/** The current settings' ratio in crop fractions, or null. */
export function settingsFractionRatio(state: CropEditorState, size: NaturalSize): number | null {
  const pixel = settingsPixelRatio(settingsOf(state, size), size.width, size.height);
  return pixel === null ? null : pixelToFractionRatio(pixel, size.width, size.height);
}

const fitTo = (crop: CropRect, ratio: number | null) => (ratio === null ? crop : fitCropToRatio(crop, ratio));

export function selectPreset(state: CropEditorState, size: NaturalSize, presetId: string): CropEditorState {
  const next = { ...state, presetId };
  return { ...next, crop: fitTo(state.crop, settingsFractionRatio(next, size)) };
}

export function toggleOrientation(state: CropEditorState, size: NaturalSize): CropEditorState {
  const orientation = otherOrientation(orientationOf(state, size));
  const turned = { ...state, chosenOrientation: orientation };
  if (state.presetId === CUSTOM_PRESET_ID) {
    const customDraft = { width: state.customDraft.height, height: state.customDraft.width };
    const custom = parseCustomDraft(customDraft);
    if (!custom) return { ...turned, customDraft };
    writeCustomRatio(custom);
    return { ...turned, customDraft, crop: fitCropToRatio(state.crop, pixelToFractionRatio(custom.width / custom.height, size.width, size.height)) };
  }
  const ratio = settingsFractionRatio(turned, size);
  if (ratio !== null) return { ...turned, crop: fitCropToRatio(state.crop, ratio) };
  // Without a ratio the crop turns by a quarter: its own shape, upright.
  const quarterTurn = (state.crop.height * size.height) / (state.crop.width * size.width);
  return { ...turned, crop: fitCropToRatio(state.crop, pixelToFractionRatio(quarterTurn, size.width, size.height)) };
}

export const focusCustom = (state: CropEditorState): CropEditorState => ({ ...state, focusBase: state.crop });

export function changeCustom(state: CropEditorState, size: NaturalSize, field: keyof CustomDraft, text: string): CropEditorState {
  const customDraft = { ...state.customDraft, [field]: text };
  const custom = parseCustomDraft(customDraft);
  if (!custom) return { ...state, customDraft };
  writeCustomRatio(custom);
  const base = state.focusBase ?? state.crop;
  return {
    ...state,
    customDraft,
    presetId: CUSTOM_PRESET_ID,
    crop: fitCropToRatio(base, pixelToFractionRatio(custom.width / custom.height, size.width, size.height)),
  };
}

/** Whether the custom fields show an error: only while `custom` is selected. */
export const customInvalid = (state: CropEditorState): boolean =>
  state.presetId === CUSTOM_PRESET_ID && parseCustomDraft(state.customDraft) === null;

/** The whole picture, or the largest centred rectangle of the current ratio; preset and orientation stay. */
export function resetEditorCrop(state: CropEditorState, size: NaturalSize): CropEditorState {
  return { ...state, crop: fitTo({ ...FULL_CROP }, settingsFractionRatio(state, size)) };
}

export const startDrag = (state: CropEditorState, mode: CropDragMode, x: number, y: number): CropEditorState => ({
  ...state,
  focusBase: null,
  drag: { mode, startCrop: state.crop, startX: x, startY: y },
});

/** One pointer move of a drag over a frame of frameWidth × frameHeight screen pixels. */
export function moveDrag(
  state: CropEditorState,
  size: NaturalSize,
  pointer: { x: number; y: number; shiftKey: boolean },
  frame: { width: number; height: number },
): CropEditorState {
  const drag = state.drag;
  if (!drag || !(frame.width > 0) || !(frame.height > 0)) return state;
  const dx = (pointer.x - drag.startX) / frame.width;
  const dy = (pointer.y - drag.startY) / frame.height;
  const lock = settingsFractionRatio(state, size) ?? (pointer.shiftKey ? drag.startCrop.width / drag.startCrop.height : null);
  const crop =
    drag.mode !== "move" && lock !== null
      ? resizeCropWithRatio(drag.startCrop, drag.mode, dx, dy, lock)
      : moveOrResizeCrop(drag.startCrop, drag.mode, dx, dy);
  return { ...state, crop };
}

export const endDrag = (state: CropEditorState): CropEditorState => (state.drag ? { ...state, drag: null } : state);

/** The crop's pixel ratio, for the label shown while dragging. */
export const cropPixelRatio = (crop: CropRect, size: NaturalSize): number => (crop.width * size.width) / (crop.height * size.height);
