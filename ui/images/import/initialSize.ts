// The size at which a newly imported picture lands on the board: within the
// preset's area and within 80 % of the visible board area, never enlarged.
import type { InitialImageSize } from "@/app/settings/globalSettings";

export interface SizingViewport {
  zoom: number;
  canvasWidth: number;
  canvasHeight: number;
}

const AREA_LIMITS: Record<InitialImageSize, number | null> = {
  small: 160_000,
  medium: 640_000,
  large: 2_560_000,
  fit: null,
};

const EPSILON = 1e-9;

export function computeInitialImageSize(
  w: number,
  h: number,
  { preset, viewport }: { preset: InitialImageSize; viewport?: SizingViewport },
): { width: number; height: number } {
  if (!Number.isFinite(w) || !Number.isFinite(h) || w <= 0 || h <= 0) return { width: w, height: h };
  const limit = AREA_LIMITS[preset] ?? null;
  const areaScale = limit === null ? 1 : Math.min(1, Math.sqrt(limit / (w * h)));
  let viewScale = 1;
  if (viewport) {
    const visibleW = viewport.canvasWidth / viewport.zoom;
    const visibleH = viewport.canvasHeight / viewport.zoom;
    if (visibleW > 0 && visibleH > 0) viewScale = Math.min((0.8 * visibleW) / w, (0.8 * visibleH) / h, 1);
  }
  const s = Math.min(areaScale, viewScale);
  if (s >= 1) return { width: w, height: h };
  if (viewScale < areaScale) return { width: Math.max(1, Math.round(w * s)), height: Math.max(1, Math.round(h * s)) };
  const a = Math.floor(w * s + EPSILON);
  const b = Math.floor(h * s + EPSILON);
  if (a >= 1 && b >= 1) return { width: a, height: b };
  // An extremely thin picture keeps its area along its long side.
  const n = Math.max(1, Math.floor(w * h * s * s + EPSILON));
  return a < 1 ? { width: 1, height: n } : { width: n, height: 1 };
}
