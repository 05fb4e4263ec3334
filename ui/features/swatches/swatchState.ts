/**
 * The swatch editing state of the open board: at most one swatch waiting
 * for a colour picked from the canvas, and at most one open hex dialog.
 * Neither is stored; both end when the pick or the dialog ends.
 */
import { createStore } from "zustand/vanilla";
import type { BoardDocument } from "@/elements/document";
import { updateSwatchColor } from "@/elements/edit";
import { normalizeHexColor } from "@/elements/colors/colorText";

export interface SwatchEditingState {
  colorPickingTarget: string | null;
  hexColorEditTarget: { swatchId: string; currentColor: string } | null;
}

export const swatchEditing = createStore<SwatchEditingState>(() => ({ colorPickingTarget: null, hexColorEditTarget: null }));

export const setColorPickingTarget = (swatchId: string | null) => swatchEditing.setState({ colorPickingTarget: swatchId });
export const setHexColorEditTarget = (target: SwatchEditingState["hexColorEditTarget"]) => swatchEditing.setState({ hexColorEditTarget: target });

/** Opens the "Edit Color" dialog on a swatch. */
export function openHexColorEditor(swatchId: string, currentColor: string): void {
  setHexColorEditTarget({ swatchId, currentColor });
}

/** The next primary press on the canvas picks the colour under it for this swatch. */
export function startColorPicking(swatchId: string): void {
  setColorPickingTarget(swatchId);
}

/**
 * The dialog's field text as typed: trimmed, with a "#" put in front when
 * missing. Valid when it is a hex colour (3, 6 or 8 digits).
 */
export function readHexField(text: string): { value: string; valid: boolean } {
  const trimmed = text.trim();
  const value = trimmed !== "" && !trimmed.startsWith("#") ? `#${trimmed}` : trimmed;
  return { value, valid: /^#([0-9a-fA-F]{3}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/.test(value) };
}

/** Saves a valid dialog value in normal form and closes the dialog; answers whether it saved. */
export function saveHexColor(doc: BoardDocument, text: string): boolean {
  const target = swatchEditing.getState().hexColorEditTarget;
  const { value, valid } = readHexField(text);
  if (!target || !valid) return false;
  setHexColorEditTarget(null);
  try {
    updateSwatchColor(doc, target.swatchId, normalizeHexColor(value));
  } catch {
    // The swatch was deleted while the dialog was open; the board stays as it is.
    return false;
  }
  return true;
}

/** Gives the picked colour to the waiting swatch, ends the picking and clears the selection. */
export function completeColorPick(doc: BoardDocument, color: string): void {
  const target = swatchEditing.getState().colorPickingTarget;
  setColorPickingTarget(null);
  if (!target) return;
  try {
    updateSwatchColor(doc, target, color);
  } catch {
    // The swatch went away while the picker waited; nothing to recolour.
  }
  doc.deselectAll();
}
