/**
 * One least-recently-used cache (500 entries) for text layouts, wrapped
 * lines and shortened texts. Keys carry the font epoch, which grows when the
 * document's fonts finish loading, so layouts measured with fallback fonts
 * are not reused afterwards.
 */
const MAX_ENTRIES = 500;
const entries = new Map<string, unknown>();
let fontEpoch = 0;
let listening = false;
const epochListeners = new Set<() => void>();

function bumpEpoch(): void {
  fontEpoch += 1;
  for (const listener of epochListeners) listener();
}

function listenForFonts(): void {
  if (listening || typeof document === "undefined" || !document.fonts) return;
  listening = true;
  document.fonts.addEventListener?.("loadingdone", bumpEpoch);
  document.fonts.ready?.then(bumpEpoch, () => {});
}

export function getFontEpoch(): number {
  return fontEpoch;
}

/** Called whenever the font epoch changes (the canvas requests a frame). */
export function onFontEpochChange(listener: () => void): () => void {
  epochListeners.add(listener);
  return () => epochListeners.delete(listener);
}

export function cacheKey(kind: "s" | "w" | "t", font: string | number, width: number, text: string): string {
  listenForFonts();
  return [kind, fontEpoch, font, Math.round(width), text].join("|");
}

export function cached<T>(key: string, compute: () => T): T {
  if (entries.has(key)) {
    const value = entries.get(key) as T;
    entries.delete(key);
    entries.set(key, value);
    return value;
  }
  const value = compute();
  entries.set(key, value);
  if (entries.size > MAX_ENTRIES) entries.delete(entries.keys().next().value!);
  return value;
}

/** Test hooks. */
export const layoutCacheForTests = {
  size: () => entries.size,
  clear: () => entries.clear(),
  bumpEpoch,
};
