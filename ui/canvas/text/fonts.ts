/** Loads the canvas font faces once; the promise settles when all have settled. */
let loading: Promise<void> | null = null;

export function preloadCanvasFonts(): Promise<void> {
  if (loading) return loading;
  const fonts = typeof document !== "undefined" ? document.fonts : undefined;
  if (!fonts?.load) return (loading = Promise.resolve());
  loading = Promise.allSettled(
    ["Outfit", "Inter", "JetBrains Mono"].map((family) => fonts.load(`400 12px "${family}"`, "AĀ")),
  ).then(() => undefined);
  return loading;
}
