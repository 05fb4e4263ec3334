// Element operations of the actions that the element modules do not offer:
// selection-wide lock, rotation and mirroring, deletion that spares locked
// elements, the image size reset and the crop reset. Each works on a board
// document and changes it only through the document's element operations.
import { applyCropToElement, croppedNaturalSize, FULL_CROP, isCropped } from "@/images/crop/cropGeometry";
import type { BoardDocument, ElementPatch } from "@/elements/document";
import type { CanvasElement, ImageElement } from "@/elements/schema";

function selected(doc: BoardDocument): CanvasElement[] {
  const { elements, selectedIds } = doc.getState();
  const byId = new Map(elements.map((el) => [el.id, el]));
  return selectedIds.map((id) => byId.get(id)).filter((el): el is CanvasElement => el !== undefined);
}

const selectedImages = (doc: BoardDocument) => selected(doc).filter((el): el is ImageElement => el.type === "image");

function patchEach<T extends CanvasElement>(doc: BoardDocument, targets: readonly T[], patch: (el: T) => ElementPatch): void {
  if (targets.length === 0) return;
  doc.updateElements(new Map(targets.map((el) => [el.id, patch(el)])));
}

/** Deletes the selected elements that exist and are not locked. */
export function deleteSelected(doc: BoardDocument): void {
  const ids = selected(doc).filter((el) => el.locked !== true).map((el) => el.id);
  if (ids.length > 0) doc.deleteElements(ids);
}

export function selectAll(doc: BoardDocument): void {
  const { elements } = doc.getState();
  if (elements.length > 0) doc.selectElements(elements.map((el) => el.id));
}

/** Flips `locked` of every selected element on its own. */
export function toggleLockSelected(doc: BoardDocument): void {
  patchEach(doc, selected(doc), (el) => ({ locked: !(el.locked === true) }));
}

export function toggleLock(doc: BoardDocument, id: string): void {
  const el = doc.getState().elements.find((e) => e.id === id);
  if (el) doc.updateElement(id, { locked: !(el.locked === true) });
}

const rotationOf = (el: CanvasElement) => (Number.isFinite(el.rotation) ? el.rotation : 0);

export function rotateSelectedImages(doc: BoardDocument, direction: 1 | -1): void {
  patchEach(doc, selectedImages(doc), (el) => ({
    rotation: direction === 1 ? (rotationOf(el) + 90) % 360 : (rotationOf(el) - 90 + 360) % 360,
  }));
}

export function resetSelectedImageRotation(doc: BoardDocument): void {
  patchEach(doc, selectedImages(doc), () => ({ rotation: 0 }));
}

export function mirrorSelectedImages(doc: BoardDocument, axis: "x" | "y"): void {
  const key = axis === "x" ? "mirroredX" : "mirroredY";
  patchEach(doc, selectedImages(doc), (el) => ({ [key]: !(el[key] === true) }));
}

/** The natural size of an image's visible part, or null when it cannot be told. */
function naturalSize(el: ImageElement): { width: number; height: number } | null {
  const { width, height } = croppedNaturalSize(el);
  if (!(width > 0) || !(height > 0) || !Number.isFinite(width) || !Number.isFinite(height)) return null;
  return { width, height };
}

/** Sets each image to its natural size (of the cropped part when cropped); others are left alone. */
export function resetImageSizes(doc: BoardDocument, ids: readonly string[]): void {
  const wanted = new Set(ids);
  const patches = new Map<string, ElementPatch>();
  for (const el of doc.getState().elements) {
    if (!wanted.has(el.id) || el.type !== "image") continue;
    const size = naturalSize(el);
    if (size) patches.set(el.id, size);
  }
  if (patches.size > 0) doc.updateElements(patches);
}

export const hasCrop = (el: ImageElement): boolean => isCropped(el);

/** Shows the whole picture again at the same scale, the formerly visible part staying where it was. */
export function resetCrop(doc: BoardDocument, id: string): void {
  const el = doc.getState().elements.find((e) => e.id === id);
  if (el?.type !== "image" || !isCropped(el)) return;
  const { x, y, width, height } = applyCropToElement(el, FULL_CROP);
  doc.updateElement(id, { x, y, width, height, crop: undefined });
}

export function selectedImageIds(doc: BoardDocument): string[] {
  return selectedImages(doc).map((el) => el.id);
}
