/**
 * The window's device pixel ratio, clamped to 1..2 (1 when unusable), and a
 * watcher that follows its changes (the window moved to another monitor, the
 * page zoomed). A resolution media query only reports crossing its own
 * value, so it is re-armed with the new ratio after every change.
 */
import { useEffect, useState } from "react";

export function clampPixelRatio(ratio: number | undefined): number {
  return typeof ratio === "number" && Number.isFinite(ratio) && ratio > 0 ? Math.min(2, Math.max(1, ratio)) : 1;
}

export function devicePixelRatioNow(): number {
  return clampPixelRatio(typeof window !== "undefined" ? window.devicePixelRatio : undefined);
}

/** Calls `onChange` with the new clamped ratio whenever the raw ratio changes; answers the stop function. */
export function watchDevicePixelRatio(onChange: (ratio: number) => void): () => void {
  if (typeof window === "undefined" || typeof window.matchMedia !== "function") return () => undefined;
  let query: MediaQueryList | null = null;
  let stopped = false;
  const arm = () => {
    query = window.matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`);
    query.addEventListener("change", changed, { once: true });
  };
  function changed() {
    if (stopped) return;
    arm();
    onChange(devicePixelRatioNow());
  }
  arm();
  return () => {
    stopped = true;
    query?.removeEventListener("change", changed);
  };
}

/** The clamped ratio, read on mount and followed as it changes. */
export function useDevicePixelRatio(): number {
  const [ratio, setRatio] = useState(devicePixelRatioNow);
  useEffect(() => {
    setRatio(devicePixelRatioNow());
    return watchDevicePixelRatio(setRatio);
  }, []);
  return ratio;
}
