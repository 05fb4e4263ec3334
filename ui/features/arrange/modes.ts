/**
 * Arrange modes and requests: the ten modes in their menu order with the
 * least number of arrangeable elements each needs, and the request that the
 * keyboard, the menus and the `plixta:arrange` document event carry.
 */

export const ARRANGE_MODES = [
  "align-left", "align-center-x", "align-right",
  "align-top", "align-center-y", "align-bottom",
  "distribute-horizontal", "distribute-vertical",
  "spread", "auto-arrange",
] as const;
export type ArrangeMode = (typeof ARRANGE_MODES)[number];
export type ArrangeScope = "selection" | "board";

export interface ArrangeRequest {
  mode: ArrangeMode;
  scope: ArrangeScope;
  shuffle?: true;
}

export const ARRANGE_LABELS: Record<ArrangeMode, string> = {
  "align-left": "Align Left",
  "align-center-x": "Align Center",
  "align-right": "Align Right",
  "align-top": "Align Top",
  "align-center-y": "Align Middle",
  "align-bottom": "Align Bottom",
  "distribute-horizontal": "Distribute Horizontally",
  "distribute-vertical": "Distribute Vertically",
  spread: "Spread Out",
  "auto-arrange": "Auto-arrange",
};

export function minimumCount(mode: ArrangeMode): number {
  return mode === "distribute-horizontal" || mode === "distribute-vertical" ? 3 : 2;
}

export function isArrangeMode(value: unknown): value is ArrangeMode {
  return typeof value === "string" && (ARRANGE_MODES as readonly string[]).includes(value);
}

export const isLayoutMode = (mode: ArrangeMode) => mode === "spread" || mode === "auto-arrange";

/** A bare mode means that mode on the selection. */
export function normalizeRequest(request: ArrangeRequest | ArrangeMode): ArrangeRequest {
  return typeof request === "string" ? { mode: request, scope: "selection" } : request;
}

/** Shuffling applies only to auto-arrange with `shuffle` exactly true. */
export const isShuffle = (request: ArrangeRequest) => request.shuffle === true && request.mode === "auto-arrange";

export const ARRANGE_EVENT = "plixta:arrange";

/** The request carried by an arrange event, or null when its detail is not one. */
export function parseArrangeRequest(event: Event): ArrangeRequest | null {
  const detail: unknown = (event as CustomEvent<unknown>).detail;
  if (typeof detail !== "object" || detail === null || Array.isArray(detail)) return null;
  const { mode, scope, shuffle } = detail as Record<string, unknown>;
  if (!isArrangeMode(mode) || (scope !== "selection" && scope !== "board")) return null;
  return shuffle === true ? { mode, scope, shuffle: true } : { mode, scope };
}

/** Dispatches the arrange event on the document. */
export function requestArrange(request: ArrangeRequest | ArrangeMode): void {
  document.dispatchEvent(new CustomEvent(ARRANGE_EVENT, { detail: normalizeRequest(request) }));
}
