// The page's onboarding store: the normalised state and its unknown fields,
// the actions that change it (each change is written at once; a change that
// leaves the state identical is neither written nor published) and the
// per-launch flags of the getting-started checklist, which are never stored.
import { createStore, type StoreApi } from "zustand/vanilla";
import { useStore } from "zustand";
import { onboardingEvents, type OnboardingChannel, type OnboardingEvent } from "./eventChannel";
import {
  applyOnboardingEvent,
  HINT_IDS,
  markStepDone,
  ONBOARDING_STORAGE_KEY,
  defaultOnboardingState,
  readStoredOnboarding,
  writeStoredOnboarding,
  type ChecklistId,
  type HintId,
  type OnboardingState,
  type UnknownFields,
} from "./onboardingState";

export interface OnboardingStoreState {
  state: OnboardingState;
  unknownFields: UnknownFields;
  /** Raised whenever something asks the checklist to open. */
  checklistExpandRequest: number;
  checklistExpandedThisSession: boolean;
  /** The welcome gate has decided. */
  checklistBackfillSettled: boolean;
}

export interface OnboardingActions {
  completeWelcome(sampleBoardId?: string): void;
  setSampleBoardId(id: string): void;
  markHintSeen(id: HintId): void;
  resetHintsSeen(): void;
  dismissChecklist(): void;
  showChecklist(): void;
  markChecklistShown(): void;
  settleChecklistBackfill(): void;
  backfillExistingInstall(steps?: readonly ChecklistId[]): void;
  applyEvent(event: OnboardingEvent): void;
  hydrateFromStorage(): void;
  reset(): void;
}

export interface OnboardingStoreOptions {
  storage?: Storage | null;
  now?: () => Date;
}

function browserStorage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

export function createOnboardingStore(options: OnboardingStoreOptions = {}) {
  const storage = options.storage === undefined ? browserStorage() : options.storage;
  const now = options.now ?? (() => new Date());
  const initial = readStoredOnboarding(storage);
  const store: StoreApi<OnboardingStoreState> = createStore<OnboardingStoreState>(() => ({
    state: initial.state,
    unknownFields: initial.unknownFields,
    checklistExpandRequest: 0,
    checklistExpandedThisSession: false,
    checklistBackfillSettled: false,
  }));

  /** Stores and publishes a new state unless it is the same object. */
  const change = (next: (state: OnboardingState) => OnboardingState, force = false) => {
    const current = store.getState();
    const state = next(current.state);
    if (state === current.state && !force) return;
    writeStoredOnboarding(storage, { state, unknownFields: current.unknownFields });
    store.setState({ state });
  };

  const actions: OnboardingActions = {
    completeWelcome(sampleBoardId) {
      change((state) => {
        const id = sampleBoardId ?? state.sampleBoardId;
        if (state.welcomeCompleted && state.sampleBoardId === id) return state;
        const { sampleBoardId: _old, ...rest } = state;
        return { ...rest, welcomeCompleted: true, ...(id !== undefined ? { sampleBoardId: id } : {}) };
      });
    },
    setSampleBoardId(id) {
      change((state) => (state.sampleBoardId === id ? state : { ...state, sampleBoardId: id }));
    },
    markHintSeen(id) {
      change((state) => (state.hintsSeen[id] ? state : { ...state, hintsSeen: { ...state.hintsSeen, [id]: true } }));
    },
    resetHintsSeen() {
      change((state) => ({ ...state, hintsSeen: Object.fromEntries(HINT_IDS.map((id) => [id, false])) as OnboardingState["hintsSeen"] }), true);
    },
    dismissChecklist() {
      change((state) => (state.checklistDismissed ? state : { ...state, checklistDismissed: true }));
    },
    showChecklist() {
      store.setState({ checklistExpandRequest: store.getState().checklistExpandRequest + 1 });
      change((state) => (state.checklistDismissed ? { ...state, checklistDismissed: false } : state));
    },
    markChecklistShown() {
      if (!store.getState().checklistExpandedThisSession) store.setState({ checklistExpandedThisSession: true });
      change((state) => (state.checklistShownAt !== undefined ? state : { ...state, checklistShownAt: now().toISOString() }));
    },
    settleChecklistBackfill() {
      if (!store.getState().checklistBackfillSettled) store.setState({ checklistBackfillSettled: true });
    },
    backfillExistingInstall(steps = []) {
      change((state) => {
        if (state.checklistShownAt !== undefined || state.checklistDismissed) return state;
        let next = state;
        for (const id of steps) next = markStepDone(next, id, now());
        return { ...next, checklistDismissed: true };
      });
    },
    applyEvent(event) {
      change((state) => applyOnboardingEvent(state, event, now()));
    },
    hydrateFromStorage() {
      const stored = readStoredOnboarding(storage);
      store.setState({ state: stored.state, unknownFields: stored.unknownFields });
    },
    reset() {
      change(() => defaultOnboardingState(), true);
    },
  };

  let bindings = 0;
  let unbind: (() => void) | null = null;
  /** Feeds the channel's events and other windows' storage changes into the store; counted, the last release unbinds. */
  function bind(channel: OnboardingChannel = onboardingEvents): () => void {
    bindings += 1;
    if (bindings === 1) {
      const unsubscribe = channel.subscribe((event) => actions.applyEvent(event));
      const onStorage = (event: StorageEvent) => {
        if (event.key === null || event.key === ONBOARDING_STORAGE_KEY) actions.hydrateFromStorage();
      };
      if (typeof window !== "undefined") window.addEventListener("storage", onStorage);
      unbind = () => {
        unsubscribe();
        if (typeof window !== "undefined") window.removeEventListener("storage", onStorage);
      };
    }
    let released = false;
    return () => {
      if (released) return;
      released = true;
      bindings -= 1;
      if (bindings === 0) {
        unbind?.();
        unbind = null;
      }
    };
  }

  return { store, actions, bind };
}

export type OnboardingStore = ReturnType<typeof createOnboardingStore>;

let pageStore: OnboardingStore | null = null;
/** The page's onboarding store, created on first use. */
export function onboarding(): OnboardingStore {
  pageStore ??= createOnboardingStore();
  return pageStore;
}

export function useOnboarding<T>(select: (state: OnboardingStoreState) => T): T {
  return useStore(onboarding().store, select);
}
