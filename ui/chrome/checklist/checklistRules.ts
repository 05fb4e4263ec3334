// When the getting-started checklist shows, how it starts folded or not, and
// where it sits: beside the content area's left edge, above the footer.
import { CHECKLIST_IDS, type ChecklistId } from "@/app/onboarding/onboardingState";
import type { OnboardingStoreState } from "@/app/onboarding/onboardingStore";

export const CHECKLIST_LABELS: Record<ChecklistId, string> = {
  "create-board": "Create a board of your own",
  "add-5-images": "Add a few images to a board",
  "create-note": "Create a note",
  "group-or-label": "Make a column",
  "export-or-share": "Export or share a board",
};

export const COMPLETION_TEXT = "That is all five. The list will not come back.";
export const COMPLETION_CLOSE_MS = 4000;

export interface ChecklistVisibilityInputs {
  store: OnboardingStoreState;
  narrow: boolean;
  dialogOpen: boolean;
  tipShowing: boolean;
}

/** Waiting: never shown, not expanded in this launch, the gate undecided and nobody asked for it. */
export function isWaiting(s: OnboardingStoreState): boolean {
  return s.state.checklistShownAt === undefined && !s.checklistExpandedThisSession && !s.checklistBackfillSettled && s.checklistExpandRequest === 0;
}

export function checklistVisible({ store, narrow, dialogOpen, tipShowing }: ChecklistVisibilityInputs): boolean {
  return !store.state.checklistDismissed && !narrow && !dialogOpen && !tipShowing && !isWaiting(store);
}

export function startsExpanded(s: OnboardingStoreState): boolean {
  return s.state.checklistShownAt === undefined || s.checklistExpandedThisSession;
}

export function progress(s: OnboardingStoreState): { done: number; total: number } {
  return { done: CHECKLIST_IDS.filter((id) => s.state.checklist[id].done).length, total: CHECKLIST_IDS.length };
}

const EDGE = 16;

export interface BoxLike {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Left 16 px inside the content area, bottom 16 px above the footer; against the window without them. */
export function placeChecklist(content: BoxLike | null, footer: BoxLike | null, windowHeight: number): { left: number; bottom: number } {
  const left = content && (content.width > 0 || content.height > 0) ? content.left + EDGE : EDGE;
  const bottom = footer && (footer.width > 0 || footer.height > 0) ? windowHeight - footer.top + EDGE : EDGE;
  return { left, bottom };
}
