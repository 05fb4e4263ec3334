// The rules of the onboarding tips: which tip shows, how many images
// overlap, the texts, and where the card goes beside its anchor.
import { rotatedBounds } from "@/canvas/geometry/bounds";
import type { CanvasElement } from "@/elements/schema";
import type { HintId } from "@/app/onboarding/onboardingState";

export const TIP_ORDER: readonly HintId[] = ["arrange", "tidy", "navigate", "add-search"];

export const TIP_ANCHORS: Record<HintId, string> = {
  arrange: "toolbar",
  tidy: "toolbar",
  navigate: "footer-zoom-controls",
  "add-search": "toolbar",
};

export type TipSignal = "item-added" | "canvas-scroll" | "canvas-drag" | "arrange-used";

/** The signal that also marks a tip seen while it is the one that would show. */
export const SEEN_ALSO_WHEN: Partial<Record<HintId, TipSignal>> = {
  arrange: "canvas-drag",
  tidy: "arrange-used",
  navigate: "canvas-scroll",
};

export interface TipConditions {
  hintsSeen: Record<HintId, boolean>;
  itemAdded: boolean;
  canvasScrolled: boolean;
  elementCount: number;
  overlappingImages: number;
  coarsePointer: boolean;
}

function holds(id: HintId, c: TipConditions): boolean {
  switch (id) {
    case "arrange":
      return c.itemAdded && c.elementCount >= 2;
    case "tidy":
      return c.itemAdded && !c.coarsePointer && c.overlappingImages >= 3;
    case "navigate":
      return c.canvasScrolled || (c.itemAdded && c.elementCount > 10);
    case "add-search":
      return c.itemAdded;
  }
}

/** The first unseen tip whose condition holds, ignoring what suppresses tips. */
export function candidateTip(c: TipConditions): HintId | null {
  return TIP_ORDER.find((id) => !c.hintsSeen[id] && holds(id, c)) ?? null;
}

export interface TipTextContext {
  coarsePointer: boolean;
  mac: boolean;
  wheelMode: "pan" | "zoom";
}

export function tipText(id: HintId, { coarsePointer, mac, wheelMode }: TipTextContext): string {
  switch (id) {
    case "arrange":
      return "Drag items to arrange them. Shift-click to select several.";
    case "tidy":
      return "Overlapping images? Select them and press A to tidy.";
    case "navigate":
      return wheelMode === "zoom" ? "Scroll to zoom. Hold Space and drag to pan." : "Pinch or Ctrl+scroll to zoom. Scroll or Space-drag to pan.";
    case "add-search":
      if (coarsePointer) return "The Image button in the toolbar adds more.";
      return mac ? "You can also paste with Cmd+V, or drop several files." : "You can also paste with Ctrl+V, or drop several files.";
  }
}

const OVERLAP_ENOUGH = 3;

/**
 * How many images overlap at least one other (stopping at 3): arrangeable
 * images only, by their rotated boxes; boxes that only touch do not overlap.
 */
export function countOverlappingImages(elements: readonly CanvasElement[]): number {
  const columnChildren = new Set<string>();
  for (const el of elements) if (el.type === "column") for (const id of el.children) columnChildren.add(id);
  const boxes = elements
    .filter((el) => el.type === "image" && !el.locked && !columnChildren.has(el.id))
    .map((el) => ({ id: el.id, ...rotatedBounds({ x: el.x, y: el.y, width: el.width, height: el.height }, el.rotation ?? 0) }))
    .filter((b) => b.width !== 0 || b.height !== 0)
    .sort((a, b) => a.x - b.x || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  const overlapping = new Set<string>();
  let active: typeof boxes = [];
  for (const box of boxes) {
    active = active.filter((kept) => kept.x + kept.width > box.x);
    for (const kept of active) {
      if (kept.y < box.y + box.height && box.y < kept.y + kept.height) {
        overlapping.add(kept.id);
        overlapping.add(box.id);
      }
    }
    if (overlapping.size >= OVERLAP_ENOUGH) return overlapping.size;
    active.push(box);
  }
  return overlapping.size;
}

export const TIP_CARD_WIDTH = 288;
const GAP = 12;
const MARGIN = 8;

export interface AnchorBox {
  top: number;
  bottom: number;
  left: number;
  height: number;
}

/** The card's place: above an anchor in the lower half of the window, else below it; `bottom` is measured from the window's bottom. */
export function placeTipCard(anchor: AnchorBox, view: { width: number; height: number }): { left: number; top?: number; bottom?: number } {
  const left = Math.max(MARGIN, Math.min(anchor.left, view.width - TIP_CARD_WIDTH - MARGIN));
  const centre = anchor.top + anchor.height / 2;
  if (centre > view.height / 2) return { left, bottom: Math.max(MARGIN, view.height - anchor.top + GAP) };
  return { left, top: Math.max(MARGIN, anchor.bottom + GAP) };
}
