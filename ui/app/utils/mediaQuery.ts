import { useSyncExternalStore } from "react";

export const COMPACT_QUERY = "(max-width: 767px)";
export const COARSE_POINTER_QUERY = "(pointer: coarse)";

function mediaList(query: string): MediaQueryList | null {
  if (typeof window === "undefined" || typeof window.matchMedia !== "function") return null;
  return window.matchMedia(query);
}

export function useMediaQuery(query: string): boolean {
  return useSyncExternalStore(
    (listener) => {
      const list = mediaList(query);
      list?.addEventListener("change", listener);
      return () => list?.removeEventListener("change", listener);
    },
    () => mediaList(query)?.matches ?? false,
    () => false,
  );
}

/** The compact layout: a window 767 px wide or less. */
export const useIsCompact = () => useMediaQuery(COMPACT_QUERY);
export const useIsCoarsePointer = () => useMediaQuery(COARSE_POINTER_QUERY);
