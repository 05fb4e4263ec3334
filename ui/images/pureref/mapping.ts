// Turns a read PureRef board into an import plan: the distinct pictures to
// store and one planned element per importable item, placed as the nearest
// axis-aligned box with rotation, mirroring and a rectangular crop.
import { formatSizeA } from "../import/errors";
import type {
  PureRefBoard,
  PureRefColor,
  PureRefEmbeddedImage,
  PureRefImageItem,
  PureRefImageMime,
  PureRefMatrix,
  PureRefTextItem,
  PureRefTransform,
} from "./model";

export class PureRefImportRefusedError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "PureRefImportRefusedError";
  }
}

export interface PlannedImage {
  bytes: Uint8Array;
  mimeType: PureRefImageMime;
  width: number;
  height: number;
}

interface PlannedBase {
  x: number;
  y: number;
  width: number;
  height: number;
  rotation: number;
  zIndex: number;
  locked?: true;
  opacity?: number;
}

export interface PlannedImageElement extends PlannedBase {
  kind: "image";
  image: number;
  mirroredX?: true;
  mirroredY?: true;
  crop?: { x: number; y: number; width: number; height: number };
}

export interface PlannedNoteElement extends PlannedBase {
  kind: "note";
  content: string;
  color: string;
  colorSlotIndex: number;
}

export type PlannedElement = PlannedImageElement | PlannedNoteElement;

export interface PureRefImportReport {
  straightened: number;
  boundedCrops: number;
  linkedImagesSkipped: number;
  truncatedNotes: number;
  anglesReplacedNotes: number;
  unsupportedImagesSkipped: number;
  grayscaleShownInColor: number;
  drawingsSkipped: number;
  commentsSkipped: number;
  scale: number;
}

export interface PureRefImportPlan {
  images: PlannedImage[];
  elements: PlannedElement[];
  report: PureRefImportReport;
}

export const MAX_PICTURE_BYTES = 52_428_800;
export const MAX_ITEMS = 10_000;
const MAX_SIDE = 10_000;
const MAX_EXTENT = 200_000;
const MAX_NOTE_CHARS = 10_000;
const SHEAR_TOLERANCE = 1e-6;
const EDGE_SNAP_LOW = 1e-4;
const EDGE_SNAP_HIGH = 0.9999;
const SMALLEST_CROP = 0.01;
const SINGULAR = 1e-12;

const NOTE_SLOTS: { compared: string; given: string }[] = [
  { compared: "#916C00", given: "#F2DD9D" },
  { compared: "#B15300", given: "#FFD0A8" },
  { compared: "#B8445A", given: "#FFC7CF" },
  { compared: "#9C4EA1", given: "#FCCBFD" },
  { compared: "#6363C6", given: "#D2D9FF" },
  { compared: "#007CBB", given: "#A6E8FF" },
  { compared: "#05893E", given: "#B6EFC1" },
  { compared: "#7F6F56", given: "#E6DDCD" },
];

const STORABLE = new Set<string>(["image/png", "image/jpeg", "image/webp", "image/gif", "image/bmp"]);

/** (a, b, c, d, tx, ty): (px, py) maps to (a·px + c·py + tx, b·px + d·py + ty). */
interface Affine {
  a: number;
  b: number;
  c: number;
  d: number;
  tx: number;
  ty: number;
}

const affineOf = (m: PureRefMatrix, x: number, y: number): Affine => ({ a: m.m11, b: m.m12, c: m.m21, d: m.m22, tx: x, ty: y });

/** first, then second. */
function compose(first: Affine, second: Affine): Affine {
  return {
    a: second.a * first.a + second.c * first.b,
    b: second.b * first.a + second.d * first.b,
    c: second.a * first.c + second.c * first.d,
    d: second.b * first.c + second.d * first.d,
    tx: second.a * first.tx + second.c * first.ty + second.tx,
    ty: second.b * first.tx + second.d * first.ty + second.ty,
  };
}

/** A PureRef transform followed by another (the first applies first). */
export function followedBy(first: PureRefTransform, second: PureRefTransform): PureRefTransform {
  const t = compose(affineOf(first.matrix, first.x, first.y), affineOf(second.matrix, second.x, second.y));
  return { matrix: { m11: t.a, m12: t.b, m21: t.c, m22: t.d }, x: t.tx, y: t.ty };
}

function apply(t: Affine, px: number, py: number): [number, number] {
  return [t.a * px + t.c * py + t.tx, t.b * px + t.d * py + t.ty];
}

function invert(t: Affine): Affine | null {
  const det = t.a * t.d - t.b * t.c;
  if (!Number.isFinite(det) || Math.abs(det) < SINGULAR) return null;
  const a = t.d / det;
  const b = -t.b / det;
  const c = -t.c / det;
  const d = t.a / det;
  return { a, b, c, d, tx: -(a * t.tx + c * t.ty), ty: -(b * t.tx + d * t.ty) };
}

function normaliseDegrees(r: number): number {
  const wrapped = ((r % 360) + 360) % 360;
  const rounded = Math.round(wrapped * 1e9) / 1e9;
  return rounded === 360 ? 0 : rounded;
}

export interface Decomposition {
  rotation: number;
  scaleX: number;
  scaleY: number;
  mirrored: boolean;
  sheared: boolean;
}

export function decompose(t: { a: number; b: number; c: number; d: number }): Decomposition {
  let { a, b } = t;
  const { c, d } = t;
  const det = a * d - b * c;
  const mirrored = det < 0;
  if (mirrored) {
    a = -a;
    b = -b;
  }
  const scaleX = Math.hypot(a, b);
  if (scaleX === 0) return { rotation: 0, scaleX: 0, scaleY: 0, mirrored, sheared: false };
  const scaleY = Math.abs(det) / scaleX;
  const shear = (a * c + b * d) / scaleX;
  const rotation = normaliseDegrees((Math.atan2(b, a) * 180) / Math.PI);
  const sheared = Math.abs(shear) > SHEAR_TOLERANCE * Math.max(scaleX, scaleY, 1);
  return { rotation, scaleX, scaleY, mirrored, sheared };
}

function storableFormat(image: PureRefEmbeddedImage): PureRefImageMime | null {
  if (image.mimeType === undefined) return "image/png";
  return image.mimeType !== null && STORABLE.has(image.mimeType) ? image.mimeType : null;
}

function fnv1a(bytes: Uint8Array): number {
  let hash = 2166136261;
  for (let i = 0; i < bytes.length; i++) hash = Math.imul(hash ^ bytes[i]!, 16777619) >>> 0;
  return hash;
}

function sameBytes(x: Uint8Array, y: Uint8Array): boolean {
  if (x.length !== y.length) return false;
  for (let i = 0; i < x.length; i++) if (x[i] !== y[i]) return false;
  return true;
}

interface Distinct {
  image: PureRefEmbeddedImage;
  format: PureRefImageMime | null;
}

/** Distinct pictures and, for every stored picture, the index of its distinct one. */
function distinctPictures(embedded: PureRefEmbeddedImage[]): { distinct: Distinct[]; indexOf: number[] } {
  const distinct: Distinct[] = [];
  const byKey = new Map<string, number[]>();
  const indexOf = embedded.map((image) => {
    const key = `${image.bytes.length}:${fnv1a(image.bytes)}`;
    const candidates = byKey.get(key) ?? [];
    const match = candidates.find((i) => sameBytes(distinct[i]!.image.bytes, image.bytes));
    if (match !== undefined) return match;
    distinct.push({ image, format: storableFormat(image) });
    candidates.push(distinct.length - 1);
    byKey.set(key, candidates);
    return distinct.length - 1;
  });
  return { distinct, indexOf };
}

type Unplaced = Omit<PlannedImageElement, "zIndex"> | Omit<PlannedNoteElement, "zIndex">;

interface Collected {
  element: Unplaced;
  path: number[];
  order: number;
}

function nearlyEqual(v: number, target: number, span: number): boolean {
  return Math.abs(v - target) <= 1e-6 * Math.max(Math.abs(span), Math.abs(target), 1);
}

function placePicture(
  item: PureRefImageItem,
  width: number,
  height: number,
): { element: Omit<PlannedImageElement, "zIndex" | "image">; sheared: boolean; bounded: boolean } | null {
  const pixmap = affineOf(item.pixmapMatrix, item.pixmapOffset.x, item.pixmapOffset.y);
  const inverse = invert(pixmap);
  if (!inverse) return null;
  const points =
    item.cropPath.length > 0
      ? item.cropPath.map((p) => apply(inverse, p.x, p.y))
      : ([
          [0, 0],
          [width, height],
        ] as [number, number][]);
  const xs = points.map((p) => p[0]);
  const ys = points.map((p) => p[1]);
  const minX = Math.min(...xs);
  const maxX = Math.max(...xs);
  const minY = Math.min(...ys);
  const maxY = Math.max(...ys);
  const bounded =
    item.cropPath.length > 0 &&
    !points.every(
      ([px, py]) =>
        (nearlyEqual(px, minX, maxX - minX) || nearlyEqual(px, maxX, maxX - minX)) &&
        (nearlyEqual(py, minY, maxY - minY) || nearlyEqual(py, maxY, maxY - minY)),
    );

  const clamp01 = (v: number) => Math.min(1, Math.max(0, v));
  let left = clamp01(minX / width);
  let right = clamp01(maxX / width);
  let top = clamp01(minY / height);
  let bottom = clamp01(maxY / height);
  if (left < EDGE_SNAP_LOW) left = 0;
  if (top < EDGE_SNAP_LOW) top = 0;
  if (right > EDGE_SNAP_HIGH) right = 1;
  if (bottom > EDGE_SNAP_HIGH) bottom = 1;
  let [cropX, cropW] = [left * width, (right - left) * width];
  let [cropY, cropH] = [top * height, (bottom - top) * height];
  if (!(cropW > 0) || !(cropH > 0)) return null;
  [cropX, cropW] = atLeastSmallest(cropX, cropW, width);
  [cropY, cropH] = atLeastSmallest(cropY, cropH, height);

  const t = compose(pixmap, affineOf(item.matrix, item.x, item.y));
  const parts = decompose(t);
  if (parts.scaleX === 0 || parts.scaleY === 0) return null;
  let rotation = parts.rotation;
  let mirror: { mirroredX?: true; mirroredY?: true } = {};
  if (parts.mirrored) {
    if (Math.min(rotation, 360 - rotation) > 90) {
      mirror = { mirroredY: true };
      rotation = normaliseDegrees(rotation - 180);
    } else {
      mirror = { mirroredX: true };
    }
  }
  const [cx, cy] = apply(t, cropX + cropW / 2, cropY + cropH / 2);
  const boxW = cropW * parts.scaleX;
  const boxH = cropH * parts.scaleY;
  const crop = { x: cropX / width, y: cropY / height, width: cropW / width, height: cropH / height };
  const whole = crop.x === 0 && crop.y === 0 && crop.width === 1 && crop.height === 1;
  return {
    element: {
      kind: "image",
      x: cx - boxW / 2,
      y: cy - boxH / 2,
      width: boxW,
      height: boxH,
      rotation,
      ...mirror,
      ...(whole ? {} : { crop }),
      ...inherited(item),
    },
    sheared: parts.sheared,
    bounded,
  };
}

function atLeastSmallest(start: number, size: number, full: number): [number, number] {
  const least = SMALLEST_CROP * full;
  if (size >= least) return [start, size];
  const centre = start + size / 2;
  const moved = Math.min(full - least, Math.max(0, centre - least / 2));
  return [moved, least];
}

function inherited(item: { locked?: true; opacity?: number }): { locked?: true; opacity?: number } {
  return {
    ...(item.locked ? { locked: true as const } : {}),
    ...(item.opacity !== undefined && item.opacity < 1 ? { opacity: item.opacity } : {}),
  };
}

function hexChannels(hex: string): [number, number, number] {
  return [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255) as [number, number, number];
}

export function noteSlotFor(color: PureRefColor): number {
  let best = 0;
  let bestDistance = Infinity;
  NOTE_SLOTS.forEach((slot, i) => {
    const [r, g, b] = hexChannels(slot.compared);
    const distance = (color.r - r) ** 2 + (color.g - g) ** 2 + (color.b - b) ** 2;
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  });
  return best;
}

function mapNote(
  item: PureRefTextItem,
  t: Affine,
): { element: Omit<PlannedNoteElement, "zIndex">; sheared: boolean; replaced: boolean; cut: boolean } {
  const replacedText = item.text.replaceAll("<", "‹").replaceAll(">", "›");
  const replaced = replacedText !== item.text;
  const cut = replacedText.length > MAX_NOTE_CHARS;
  const content = cut ? replacedText.slice(0, MAX_NOTE_CHARS) : replacedText;
  const lines = content.split("\n");
  const longest = Math.max(...lines.map((line) => line.length));
  const baseW = Math.min(480, Math.max(120, 8 * longest + 32));
  const baseH = Math.min(960, 20 * lines.length + 32);
  const parts = decompose(t);
  const scaleX = parts.scaleX === 0 ? 1 : parts.scaleX;
  const scaleY = parts.scaleY === 0 ? 1 : parts.scaleY;
  const width = baseW * scaleX;
  const height = baseH * scaleY;
  const [cx, cy] = apply(t, baseW / 2, baseH / 2);
  const slot = noteSlotFor(item.background.alpha > 0.5 ? item.background : item.color);
  return {
    element: {
      kind: "note",
      x: cx - width / 2,
      y: cy - height / 2,
      width,
      height,
      rotation: parts.rotation,
      content,
      color: NOTE_SLOTS[slot]!.given,
      colorSlotIndex: slot,
      ...inherited(item),
    },
    sheared: parts.sheared,
    replaced,
    cut,
  };
}

function comparePaths(p: number[], q: number[]): number {
  const n = Math.min(p.length, q.length);
  for (let i = 0; i < n; i++) if (p[i] !== q[i]) return p[i]! < q[i]! ? -1 : 1;
  return p.length - q.length;
}

export function emptyReport(): PureRefImportReport {
  return {
    straightened: 0,
    boundedCrops: 0,
    linkedImagesSkipped: 0,
    truncatedNotes: 0,
    anglesReplacedNotes: 0,
    unsupportedImagesSkipped: 0,
    grayscaleShownInColor: 0,
    drawingsSkipped: 0,
    commentsSkipped: 0,
    scale: 1,
  };
}

const formatCount = (n: number) => n.toLocaleString("en-US");

export function mapPureRefBoard(board: PureRefBoard): PureRefImportPlan {
  for (const image of board.embeddedImages) {
    if (storableFormat(image) !== null && image.bytes.length > MAX_PICTURE_BYTES) {
      throw new PureRefImportRefusedError(
        `This board contains an image of ${formatSizeA(image.bytes.length)}, over the ${formatSizeA(MAX_PICTURE_BYTES)} limit for one image. Nothing was imported.`,
      );
    }
  }
  const { distinct, indexOf } = distinctPictures(board.embeddedImages);
  const report: PureRefImportReport = {
    ...emptyReport(),
    drawingsSkipped: board.unsupported?.drawings ?? 0,
    commentsSkipped: board.unsupported?.comments ?? 0,
  };
  const collected: Collected[] = [];
  const add = (element: Unplaced, path: number[]) => collected.push({ element, path, order: collected.length });

  const addTexts = (texts: PureRefTextItem[], parent: Affine | null, parentPath: number[]) => {
    for (const text of texts) {
      const own = affineOf(text.matrix, text.x, text.y);
      const t = parent ? compose(own, parent) : own;
      const note = mapNote(text, t);
      if (note.sheared) report.straightened++;
      if (note.cut) report.truncatedNotes++;
      if (note.replaced) report.anglesReplacedNotes++;
      const path = text.stack ?? [...parentPath, text.z];
      add(note.element, path);
      addTexts(text.children, t, path);
    }
  };

  for (const item of board.images) {
    const path = item.stack ?? [item.z];
    const picture = item.embeddedImage === null ? undefined : distinct[indexOf[item.embeddedImage]!];
    if (picture === undefined) {
      report.linkedImagesSkipped++;
    } else if (picture.format === null) {
      report.unsupportedImagesSkipped++;
    } else {
      const placed = placePicture(item, picture.image.width, picture.image.height);
      if (placed) {
        if (placed.sheared) report.straightened++;
        if (placed.bounded) report.boundedCrops++;
        if (item.grayscale) report.grayscaleShownInColor++;
        add({ ...placed.element, image: indexOf[item.embeddedImage!]! }, path);
      }
    }
    addTexts(item.children, affineOf(item.matrix, item.x, item.y), path);
  }
  addTexts(board.texts, null, []);

  if (collected.length > MAX_ITEMS) {
    throw new PureRefImportRefusedError(
      `This board has ${formatCount(collected.length)} items, and a Plixta board holds at most ${formatCount(MAX_ITEMS)}. Nothing was imported.`,
    );
  }
  if (collected.length === 0) {
    throw new PureRefImportRefusedError(
      report.linkedImagesSkipped > 0
        ? "Every image in this board is linked to a file on disk rather than saved inside the board, so there is nothing to import. Nothing was imported."
        : "This board has nothing Plixta can import. Nothing was imported.",
    );
  }

  collected.sort((p, q) => comparePaths(p.path, q.path) || p.order - q.order);
  const elements = fitted(collected.map((c) => c.element), report);
  return { images: renumberPictures(elements, distinct), elements, report };
}

function fitted(unplaced: Unplaced[], report: PureRefImportReport): PlannedElement[] {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  let largestSide = 0;
  for (const e of unplaced) {
    minX = Math.min(minX, e.x);
    minY = Math.min(minY, e.y);
    maxX = Math.max(maxX, e.x + e.width);
    maxY = Math.max(maxY, e.y + e.height);
    largestSide = Math.max(largestSide, e.width, e.height);
  }
  const shiftX = -(minX + maxX) / 2;
  const shiftY = -(minY + maxY) / 2;
  const halfExtent = Math.max((maxX - minX) / 2, (maxY - minY) / 2);
  const scale = Math.min(1, MAX_SIDE / largestSide, MAX_EXTENT / halfExtent);
  report.scale = scale;
  return unplaced.map((e, zIndex) => {
    const x = (e.x + shiftX) * scale;
    const y = (e.y + shiftY) * scale;
    const width = e.width * scale;
    const height = e.height * scale;
    const usable = [x, y, width, height, e.rotation].every(Number.isFinite) && width > 0 && height > 0;
    if (!usable) {
      throw new PureRefImportRefusedError(
        "This PureRef file is damaged: an item has no usable position or size. Nothing was imported.",
      );
    }
    const clampExtent = (v: number) => Math.min(MAX_EXTENT, Math.max(-MAX_EXTENT, v));
    return {
      ...e,
      x: clampExtent(x),
      y: clampExtent(y),
      width: Math.min(MAX_SIDE, width),
      height: Math.min(MAX_SIDE, height),
      zIndex,
    } as PlannedElement;
  });
}

/** Keeps the distinct pictures some element shows, in their order, and points the elements at them. */
function renumberPictures(elements: PlannedElement[], distinct: Distinct[]): PlannedImage[] {
  const used = new Set<number>();
  for (const e of elements) if (e.kind === "image") used.add(e.image);
  const kept = [...used].sort((p, q) => p - q);
  const renumber = new Map(kept.map((old, i) => [old, i]));
  for (const e of elements) if (e.kind === "image") e.image = renumber.get(e.image)!;
  return kept.map((i) => {
    const { image, format } = distinct[i]!;
    return { bytes: image.bytes, mimeType: format!, width: image.width, height: image.height };
  });
}
