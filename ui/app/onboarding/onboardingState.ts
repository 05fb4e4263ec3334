// The onboarding state kept in local storage under `plixta-onboarding-state`:
// reading (with the step-by-step upgrade of older versions and the
// normalisation of every known key), writing (unknown top-level keys travel
// back unchanged) and the pure changes the onboarding events make.
import type { OnboardingEvent } from "./eventChannel";

export const ONBOARDING_STORAGE_KEY = "plixta-onboarding-state";
export const ONBOARDING_VERSION = 3;
export const MAX_COUNTED_BOARDS = 50;
export const IMAGES_FOR_STEP = 5;

export const HINT_IDS = ["arrange", "tidy", "navigate", "add-search"] as const;
export type HintId = (typeof HINT_IDS)[number];

export const CHECKLIST_IDS = ["create-board", "add-5-images", "create-note", "group-or-label", "export-or-share"] as const;
export type ChecklistId = (typeof CHECKLIST_IDS)[number];

export interface ChecklistStep {
  done: boolean;
  doneAt?: string;
}

export interface OnboardingState {
  version: number;
  welcomeCompleted: boolean;
  sampleBoardId?: string;
  hintsSeen: Record<HintId, boolean>;
  checklist: Record<ChecklistId, ChecklistStep>;
  checklistDismissed: boolean;
  checklistShownAt?: string;
  macNoticeDismissed: boolean;
  analyticsOptIn: boolean | null;
  imageAddsByBoard: Record<string, number>;
}

const KNOWN_KEYS = new Set([
  "version",
  "welcomeCompleted",
  "sampleBoardId",
  "hintsSeen",
  "checklist",
  "checklistDismissed",
  "checklistShownAt",
  "macNoticeDismissed",
  "analyticsOptIn",
  "imageAddsByBoard",
]);

export type UnknownFields = Record<string, unknown>;

export interface StoredOnboarding {
  state: OnboardingState;
  unknownFields: UnknownFields;
}

export function defaultOnboardingState(): OnboardingState {
  return {
    version: ONBOARDING_VERSION,
    welcomeCompleted: false,
    hintsSeen: { arrange: false, tidy: false, navigate: false, "add-search": false },
    checklist: {
      "create-board": { done: false },
      "add-5-images": { done: false },
      "create-note": { done: false },
      "group-or-label": { done: false },
      "export-or-share": { done: false },
    },
    checklistDismissed: false,
    macNoticeDismissed: false,
    analyticsOptIn: null,
    imageAddsByBoard: {},
  };
}

type JsonObject = Record<string, unknown>;
const isObject = (value: unknown): value is JsonObject => typeof value === "object" && value !== null && !Array.isArray(value);
const isWholeAtLeastZero = (value: unknown): value is number => typeof value === "number" && Number.isInteger(value) && value >= 0;
const nonBlankText = (value: unknown): string | undefined => (typeof value === "string" && value.trim() !== "" ? value : undefined);
const bool = (value: unknown, fallback: boolean): boolean => (typeof value === "boolean" ? value : fallback);

// Each step takes an object of the step's source version and answers one of its target version.
const UPGRADES: Record<number, (stored: JsonObject) => JsonObject> = {
  0: (stored) => stored,
  1: (stored) => stored,
  2: (stored) => {
    if (!isObject(stored.checklist)) return stored;
    const { "try-collaboration": _removed, ...steps } = stored.checklist;
    return { ...stored, checklist: { ...steps, "create-note": { done: false } } };
  },
};

function upgrade(stored: JsonObject): JsonObject {
  let version = isWholeAtLeastZero(stored.version) ? stored.version : 0;
  let current = stored;
  while (version < ONBOARDING_VERSION) {
    current = { ...UPGRADES[version]!(current), version: version + 1 };
    version += 1;
  }
  return current;
}

function normalise(stored: JsonObject): OnboardingState {
  const state = defaultOnboardingState();
  state.welcomeCompleted = bool(stored.welcomeCompleted, false);
  state.checklistDismissed = bool(stored.checklistDismissed, false);
  state.macNoticeDismissed = bool(stored.macNoticeDismissed, false);
  state.analyticsOptIn = typeof stored.analyticsOptIn === "boolean" ? stored.analyticsOptIn : null;
  const sample = nonBlankText(stored.sampleBoardId);
  if (sample !== undefined) state.sampleBoardId = sample;
  const shownAt = nonBlankText(stored.checklistShownAt);
  if (shownAt !== undefined) state.checklistShownAt = shownAt;
  if (isObject(stored.hintsSeen)) {
    for (const id of HINT_IDS) state.hintsSeen[id] = bool(stored.hintsSeen[id], false);
  }
  if (isObject(stored.checklist)) {
    for (const id of CHECKLIST_IDS) {
      const entry = stored.checklist[id];
      if (!isObject(entry)) continue;
      const done = bool(entry.done, false);
      const doneAt = done ? nonBlankText(entry.doneAt) : undefined;
      state.checklist[id] = doneAt !== undefined ? { done, doneAt } : { done };
    }
  }
  if (isObject(stored.imageAddsByBoard)) {
    for (const [boardId, count] of Object.entries(stored.imageAddsByBoard)) {
      if (isWholeAtLeastZero(count)) state.imageAddsByBoard[boardId] = count;
    }
  }
  return state;
}

const defaults = (): StoredOnboarding => ({ state: defaultOnboardingState(), unknownFields: {} });

/** Reads a stored text (or its absence); anything foreign, newer or broken gives the defaults. */
export function parseOnboardingState(text: string | null): StoredOnboarding {
  if (text === null) return defaults();
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return defaults();
  }
  if (!isObject(parsed)) return defaults();
  if (isWholeAtLeastZero(parsed.version) && parsed.version > ONBOARDING_VERSION) return defaults();
  let upgraded: JsonObject;
  try {
    upgraded = upgrade(parsed);
  } catch {
    return defaults();
  }
  const unknownFields: UnknownFields = {};
  for (const [key, value] of Object.entries(upgraded)) if (!KNOWN_KEYS.has(key)) unknownFields[key] = value;
  return { state: normalise(upgraded), unknownFields };
}

/** The stored form: the unknown fields first, then the state. */
export function serializeOnboardingState({ state, unknownFields }: StoredOnboarding): string {
  return JSON.stringify({ ...unknownFields, ...state });
}

export function readStoredOnboarding(storage: Pick<Storage, "getItem"> | null): StoredOnboarding {
  try {
    return parseOnboardingState(storage?.getItem(ONBOARDING_STORAGE_KEY) ?? null);
  } catch {
    return defaults();
  }
}

export function writeStoredOnboarding(storage: Pick<Storage, "setItem"> | null, stored: StoredOnboarding): void {
  try {
    storage?.setItem(ONBOARDING_STORAGE_KEY, serializeOnboardingState(stored));
  } catch {
    // storage full or unavailable: the in-memory state still holds for this launch
  }
}

/** Marks a step done; a step already done keeps its first time. */
export function markStepDone(state: OnboardingState, id: ChecklistId, now: Date): OnboardingState {
  if (state.checklist[id].done) return state;
  return { ...state, checklist: { ...state.checklist, [id]: { done: true, doneAt: now.toISOString() } } };
}

function countImageAdd(state: OnboardingState, boardId: string, now: Date): OnboardingState {
  const count = (state.imageAddsByBoard[boardId] ?? 0) + 1;
  if (count >= IMAGES_FOR_STEP) return { ...markStepDone(state, "add-5-images", now), imageAddsByBoard: {} };
  const { [boardId]: _old, ...others } = state.imageAddsByBoard;
  const entries = [...Object.entries(others), [boardId, count] as const].slice(-MAX_COUNTED_BOARDS);
  return { ...state, imageAddsByBoard: Object.fromEntries(entries) };
}

/** The change one onboarding event makes; the same object when it changes nothing. */
export function applyOnboardingEvent(state: OnboardingState, event: OnboardingEvent, now: Date = new Date()): OnboardingState {
  switch (event.type) {
    case "board.created":
      if (state.sampleBoardId !== undefined && state.sampleBoardId === event.boardId) return state;
      return markStepDone(state, "create-board", now);
    case "item.added": {
      const { boardId, elementType } = event as { boardId?: unknown; elementType?: unknown };
      if (state.checklist["add-5-images"].done || elementType !== "image" || typeof boardId !== "string" || boardId === "") return state;
      return countImageAdd(state, boardId, now);
    }
    case "note.created":
      return markStepDone(state, "create-note", now);
    case "group.created":
      return markStepDone(state, "group-or-label", now);
    case "export.done":
      return markStepDone(state, "export-or-share", now);
    default:
      return state;
  }
}
