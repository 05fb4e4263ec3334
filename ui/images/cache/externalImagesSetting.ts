/**
 * The `allowExternalImages` setting as the image loader reads it: from the
 * device's settings record in local storage (false when absent or
 * unreadable), followed when the record changes.
 */
import { useSyncExternalStore } from "react";

const SETTINGS_KEY = "plixta-global-settings";

export function readAllowExternalImages(): boolean {
  try {
    const raw = typeof localStorage !== "undefined" ? localStorage.getItem(SETTINGS_KEY) : null;
    if (!raw) return false;
    const parsed: unknown = JSON.parse(raw);
    return typeof parsed === "object" && parsed !== null && (parsed as { allowExternalImages?: unknown }).allowExternalImages === true;
  } catch {
    return false;
  }
}

function subscribe(listener: () => void): () => void {
  if (typeof window === "undefined") return () => undefined;
  window.addEventListener("storage", listener);
  return () => window.removeEventListener("storage", listener);
}

export function useAllowExternalImages(): boolean {
  return useSyncExternalStore(subscribe, readAllowExternalImages, () => false);
}
