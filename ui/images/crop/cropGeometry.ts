/**
 * The crop rectangle of an image element: the visible part of its picture as
 * fractions of the natural width (x, width) and height (y, height), origin at
 * the top-left, before rotation or mirroring. Fractions survive any
 * resampling of the stored file. Every crop computed here is normalised, so
 * none leaves the picture or falls below 1 % per side.
 */
import type { CropRect } from "@/elements/schema";

export type { CropRect };

export const FULL_CROP: Readonly<CropRect> = Object.freeze({ x: 0, y: 0, width: 1, height: 1 });

/** The centred three-quarter rectangle an uncropped image opens with in the editor. */
export const INITIAL_CROP: Readonly<CropRect> = Object.freeze({ x: 0.125, y: 0.125, width: 0.75, height: 0.75 });

const MIN_SIDE = 0.01;

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), high);
const isFiniteNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

/** A malformed value is the whole picture; otherwise the origin stays inside and each side keeps at least 1 %. */
export function normalizeCropRect(value: unknown): CropRect {
  if (typeof value !== "object" || value === null) return { ...FULL_CROP };
  const { x, y, width, height } = value as Record<string, unknown>;
  if (!isFiniteNumber(x) || !isFiniteNumber(y) || !isFiniteNumber(width) || !isFiniteNumber(height)) return { ...FULL_CROP };
  const nx = clamp(x, 0, 1 - MIN_SIDE);
  const ny = clamp(y, 0, 1 - MIN_SIDE);
  return { x: nx, y: ny, width: clamp(width, MIN_SIDE, 1 - nx), height: clamp(height, MIN_SIDE, 1 - ny) };
}

export const isFullCrop = (crop: CropRect): boolean => crop.x === 0 && crop.y === 0 && crop.width === 1 && crop.height === 1;

interface CroppableImage {
  crop?: unknown;
  originalWidth: number;
  originalHeight: number;
  width: number;
  height: number;
  x: number;
  y: number;
}

/** The element's crop: the whole picture when it has none. */
export const elementCrop = (el: Pick<CroppableImage, "crop">): CropRect => (el.crop == null ? { ...FULL_CROP } : normalizeCropRect(el.crop));

export const isCropped = (el: Pick<CroppableImage, "crop">): boolean => !isFullCrop(elementCrop(el));

/** The natural pixel size of the visible part. */
export function croppedNaturalSize(el: Pick<CroppableImage, "crop" | "originalWidth" | "originalHeight">): { width: number; height: number } {
  const crop = elementCrop(el);
  return { width: el.originalWidth * crop.width, height: el.originalHeight * crop.height };
}

/** Height over width of the visible part; falls back to the element's box, then to 1. */
export function croppedAspect(el: Pick<CroppableImage, "crop" | "originalWidth" | "originalHeight" | "width" | "height">): number {
  const size = croppedNaturalSize(el);
  if (size.width > 0 && size.height > 0 && Number.isFinite(size.width) && Number.isFinite(size.height)) return size.height / size.width;
  if (el.width > 0) return el.height / el.width;
  return 1;
}

/** The rectangle of a w × h bitmap to draw for a crop. */
export function getCropSourceRect(crop: unknown, w: number, h: number): { x: number; y: number; width: number; height: number } {
  const c = normalizeCropRect(crop);
  return { x: c.x * w, y: c.y * h, width: c.width * w, height: c.height * h };
}

export interface AppliedCrop {
  crop: CropRect;
  x: number;
  y: number;
  width: number;
  height: number;
}

/**
 * The element's box for a new crop such that the part of the picture that
 * stays visible keeps its place and scale on the board. The shift is along
 * the board's axes, whatever the element's rotation or mirroring.
 */
export function applyCropToElement(el: CroppableImage, crop: unknown): AppliedCrop {
  const old = elementCrop(el);
  const next = normalizeCropRect(crop);
  const sx = el.width / (el.originalWidth * old.width);
  const sy = el.height / (el.originalHeight * old.height);
  const usable = (s: number) => Number.isFinite(s) && s > 0;
  if (!usable(sx) || !usable(sy)) return { crop: next, x: el.x, y: el.y, width: el.width, height: el.height };
  return {
    crop: next,
    x: el.x + (next.x - old.x) * el.originalWidth * sx,
    y: el.y + (next.y - old.y) * el.originalHeight * sy,
    width: next.width * el.originalWidth * sx,
    height: next.height * el.originalHeight * sy,
  };
}

const isRatio = (r: number) => Number.isFinite(r) && r > 0;

/** The crop reshaped to width / height `r` (in crop fractions), keeping its area and centre as far as the picture allows. */
export function fitCropToRatio(crop: CropRect, r: number): CropRect {
  if (!isRatio(r)) return crop;
  const area = crop.width * crop.height;
  const cx = crop.x + crop.width / 2;
  const cy = crop.y + crop.height / 2;
  let h = Math.sqrt(area / r);
  let w = r * h;
  const scale = Math.min(1, 1 / w, 1 / h);
  w *= scale;
  h *= scale;
  return normalizeCropRect({ x: clamp(cx - w / 2, 0, 1 - w), y: clamp(cy - h / 2, 0, 1 - h), width: w, height: h });
}

export type CropCorner = "nw" | "ne" | "sw" | "se";
export type CropDragMode = "move" | CropCorner;

const isLeft = (mode: CropDragMode) => mode === "nw" || mode === "sw";
const isTop = (mode: CropDragMode) => mode === "nw" || mode === "ne";

/** Moves the start crop by (dx, dy), or drags one corner with the opposite edges staying. */
export function moveOrResizeCrop(start: CropRect, mode: CropDragMode, dx: number, dy: number): CropRect {
  if (mode === "move") {
    return { ...start, x: clamp(start.x + dx, 0, 1 - start.width), y: clamp(start.y + dy, 0, 1 - start.height) };
  }
  let { x, y, width, height } = start;
  if (isLeft(mode)) {
    x = Math.min(Math.max(0, start.x + dx), start.x + start.width - MIN_SIDE);
    width = start.width + (start.x - x);
  } else {
    width = Math.min(1 - start.x, Math.max(MIN_SIDE, start.width + dx));
  }
  if (isTop(mode)) {
    y = Math.min(Math.max(0, start.y + dy), start.y + start.height - MIN_SIDE);
    height = start.height + (start.y - y);
  } else {
    height = Math.min(1 - start.y, Math.max(MIN_SIDE, start.height + dy));
  }
  return normalizeCropRect({ x, y, width, height });
}

/** Drags a corner keeping width / height = `r` (crop fractions), the opposite corner anchored. */
export function resizeCropWithRatio(start: CropRect, corner: CropCorner, dx: number, dy: number, r: number): CropRect {
  const left = isLeft(corner);
  const top = isTop(corner);
  const anchorX = left ? start.x + start.width : start.x;
  const anchorY = top ? start.y + start.height : start.y;
  const proposedWidth = left ? start.width - dx : start.width + dx;
  const proposedHeight = top ? start.height - dy : start.height + dy;
  const roomX = left ? anchorX : 1 - anchorX;
  const roomY = top ? anchorY : 1 - anchorY;
  const maxWidth = Math.min(roomX, roomY * r);
  const minWidth = Math.max(MIN_SIDE, MIN_SIDE * r);
  const width = Math.min(maxWidth, Math.max(minWidth, proposedWidth, proposedHeight * r));
  const height = width / r;
  return normalizeCropRect({ x: left ? anchorX - width : anchorX, y: top ? anchorY - height : anchorY, width, height });
}

/** A crop value as a CSS percentage of the frame, to a thousandth of a percent. */
export const cropPercent = (value: number): string => `${Math.round(value * 100_000) / 1_000}%`;
