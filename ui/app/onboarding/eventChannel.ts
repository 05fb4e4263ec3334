// One page-wide channel on which parts of the interface report what the user
// has just done (a board created, an image added, a board exported, …). The
// reporters know nothing of onboarding; the onboarding state and the tips
// listen. A failing listener never disturbs a reporter or the other listeners.
import { createLogger } from "../platform/logger";

export type OnboardingEvent =
  | { type: "board.created"; boardId: string }
  | { type: "item.added"; boardId: string | null; elementType: string }
  | { type: "note.created" }
  | { type: "group.created" }
  | { type: "export.done"; kind: "export" | "share-link" | "publish" }
  | { type: "arrange.used" }
  | { type: string; [field: string]: unknown };

export type OnboardingListener = (event: OnboardingEvent) => void;

const log = createLogger();

export function createOnboardingChannel() {
  const listeners = new Set<OnboardingListener>();
  return {
    /** Subscribing the same listener twice keeps one entry. */
    subscribe(listener: OnboardingListener): () => void {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    /** Calls every listener registered now, in order; one removed meanwhile is skipped. */
    emit(event: OnboardingEvent): void {
      for (const listener of [...listeners]) {
        if (!listeners.has(listener)) continue;
        try {
          listener(event);
        } catch (failure) {
          log.error("[onboarding] event listener failed", failure);
        }
      }
    },
  };
}

export type OnboardingChannel = ReturnType<typeof createOnboardingChannel>;

/** The page's channel; it exists before the first render and lives as long as the page. */
export const onboardingEvents: OnboardingChannel = createOnboardingChannel();

export const emitOnboardingEvent = (event: OnboardingEvent): void => onboardingEvents.emit(event);
