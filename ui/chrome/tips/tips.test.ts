import { describe, expect, it } from "vitest";
import type { CanvasElement } from "@/elements/schema";
import { candidateTip, countOverlappingImages, placeTipCard, tipText, type TipConditions } from "./tipRules";
import { checklistVisible, isWaiting, placeChecklist, startsExpanded } from "../checklist/checklistRules";
import { createOnboardingStore, type OnboardingStoreState } from "@/app/onboarding/onboardingStore";

const unseen = { arrange: false, tidy: false, navigate: false, "add-search": false };
const conditions = (change: Partial<TipConditions>): TipConditions => ({
  hintsSeen: unseen,
  itemAdded: false,
  canvasScrolled: false,
  elementCount: 0,
  overlappingImages: 0,
  coarsePointer: false,
  ...change,
});

describe("choosing the tip", () => {
  it.each([
    ["nothing happened yet", {}, null],
    ["the first image on an empty board", { itemAdded: true, elementCount: 1 }, "add-search"],
    ["a second element", { itemAdded: true, elementCount: 2 }, "arrange"],
    ["arrange seen, three overlapping images", { itemAdded: true, elementCount: 3, overlappingImages: 3, hintsSeen: { ...unseen, arrange: true } }, "tidy"],
    ["overlaps on a touch screen", { itemAdded: true, elementCount: 3, overlappingImages: 3, coarsePointer: true, hintsSeen: { ...unseen, arrange: true } }, "add-search"],
    ["eleven elements with arrange and tidy seen", { itemAdded: true, elementCount: 11, hintsSeen: { ...unseen, arrange: true, tidy: true } }, "navigate"],
    ["ten elements with arrange and tidy seen", { itemAdded: true, elementCount: 10, hintsSeen: { ...unseen, arrange: true, tidy: true } }, "add-search"],
    ["a scroll alone", { canvasScrolled: true }, "navigate"],
    ["add-search seen after the first image", { itemAdded: true, elementCount: 1, hintsSeen: { ...unseen, "add-search": true } }, null],
  ] as const)("%s: %s", (_label, change, expected) => {
    expect(candidateTip(conditions(change as Partial<TipConditions>))).toBe(expected);
  });

  it.each([
    [{ coarsePointer: true, mac: false, wheelMode: "pan" }, "add-search", "The Image button in the toolbar adds more."],
    [{ coarsePointer: false, mac: true, wheelMode: "pan" }, "add-search", "You can also paste with Cmd+V, or drop several files."],
    [{ coarsePointer: false, mac: false, wheelMode: "zoom" }, "navigate", "Scroll to zoom. Hold Space and drag to pan."],
    [{ coarsePointer: false, mac: false, wheelMode: "pan" }, "navigate", "Pinch or Ctrl+scroll to zoom. Scroll or Space-drag to pan."],
  ] as const)("the text for %o of %s", (context, id, text) => {
    expect(tipText(id, context)).toBe(text);
  });
});

const image = (id: string, x: number, y: number, extra: Partial<CanvasElement> = {}) =>
  ({ id, type: "image", x, y, width: 100, height: 100, rotation: 0, zIndex: 0, src: `${id}.png`, ...extra }) as CanvasElement;

describe("counting overlapping images", () => {
  it.each([
    ["three stacked images", [image("a", 0, 0), image("b", 10, 10), image("c", 20, 20)], 3],
    ["images that share only an edge", [image("a", 0, 0), image("b", 100, 0), image("c", 0, 100)], 0],
    ["a locked image takes no part", [image("a", 0, 0), image("b", 10, 10, { locked: true }), image("c", 200, 0)], 0],
    ["a rotated image reaches its neighbour", [image("a", 0, 0, { rotation: 45 }), image("b", 115, 0)], 2],
    ["notes do not count", [image("a", 0, 0), { ...image("n", 10, 10), type: "note" } as CanvasElement], 0],
    ["an image inside a column takes no part", [image("a", 0, 0), image("b", 10, 10), { ...image("col", 500, 500), type: "column", children: ["b"] } as unknown as CanvasElement], 0],
  ])("%s: %i", (_label, elements, count) => {
    expect(countOverlappingImages(elements)).toBe(count);
  });
});

describe("placing the tip card", () => {
  const view = { width: 1000, height: 800 };
  it.each([
    ["below an anchor in the upper half", { top: 50, bottom: 90, left: 300, height: 40 }, { left: 300, top: 102 }],
    ["above an anchor in the lower half", { top: 770, bottom: 800, left: 900, height: 30 }, { left: 704, bottom: 42 }],
    ["never left of 8 px", { top: 50, bottom: 90, left: -20, height: 40 }, { left: 8, top: 102 }],
  ])("%s", (_label, anchor, expected) => {
    expect(placeTipCard(anchor, view)).toEqual(expected);
  });
  it("a window narrower than the card keeps the card 8 px from the left", () => {
    expect(placeTipCard({ top: 10, bottom: 20, left: 50, height: 10 }, { width: 200, height: 800 }).left).toBe(8);
  });
});

describe("the checklist's rules", () => {
  const fresh = (): OnboardingStoreState => createOnboardingStore({ storage: null }).store.getState();
  it("waits until the gate has decided or someone asks, and never shows over a dialog, a tip or a narrow window", () => {
    const state = fresh();
    expect(isWaiting(state)).toBe(true);
    const settled = { ...state, checklistBackfillSettled: true };
    const inputs = { narrow: false, dialogOpen: false, tipShowing: false };
    expect(checklistVisible({ store: state, ...inputs })).toBe(false);
    expect(checklistVisible({ store: settled, ...inputs })).toBe(true);
    expect(checklistVisible({ store: { ...state, checklistExpandRequest: 1 }, ...inputs })).toBe(true);
    for (const blocked of [{ narrow: true }, { dialogOpen: true }, { tipShowing: true }]) {
      expect(checklistVisible({ store: settled, ...inputs, ...blocked })).toBe(false);
    }
    expect(checklistVisible({ store: { ...settled, state: { ...settled.state, checklistDismissed: true } }, ...inputs })).toBe(false);
  });

  it("starts expanded when never shown or already expanded in this launch", () => {
    const state = fresh();
    expect(startsExpanded(state)).toBe(true);
    const shownBefore = { ...state, state: { ...state.state, checklistShownAt: "2026-01-01T00:00:00.000Z" } };
    expect(startsExpanded(shownBefore)).toBe(false);
    expect(startsExpanded({ ...shownBefore, checklistExpandedThisSession: true })).toBe(true);
  });

  it("sits 16 px inside the content area and above the footer, else 16 px from the window", () => {
    expect(placeChecklist({ left: 240, top: 0, width: 800, height: 800 }, { left: 240, top: 768, width: 800, height: 32 }, 800)).toEqual({ left: 256, bottom: 48 });
    expect(placeChecklist(null, { left: 0, top: 0, width: 0, height: 0 }, 800)).toEqual({ left: 16, bottom: 16 });
  });
});
