// Code the shell does not need for its first picture (the board page, the
// update notice) starts loading once that picture is on screen: after the
// first contentful paint (text waits for the bundled fonts, so earlier frames
// may be blank), or, where the browser does not report paints, after the
// fonts are ready and a frame has been drawn. A hidden page (a window not
// shown yet) paints nothing and loads at once; a paint that is never reported
// holds nothing back for more than a few seconds.
const UNREPORTED_PAINT_FALLBACK_MS = 3000;

let painted: Promise<void> | undefined;

/** Forgets the first paint (tests only: each test starts a page anew). */
export function resetFirstPaintForTests(): void {
  painted = undefined;
}

function contentfulPaintSeen(): boolean {
  return performance.getEntriesByName("first-contentful-paint").length > 0;
}

function waitForPaint(done: () => void): void {
  const reportsPaints = typeof PerformanceObserver === "function" && PerformanceObserver.supportedEntryTypes?.includes("paint");
  if (reportsPaints) {
    if (contentfulPaintSeen()) return done();
    const observer = new PerformanceObserver(() => {
      if (!contentfulPaintSeen()) return;
      observer.disconnect();
      done();
    });
    observer.observe({ type: "paint", buffered: true });
    return;
  }
  void (document.fonts?.ready ?? Promise.resolve()).then(() => requestAnimationFrame(done));
}

function afterFirstPaint(): Promise<void> {
  painted ??= new Promise<void>((resolve) => {
    if (typeof requestAnimationFrame !== "function" || document.visibilityState === "hidden") return resolve();
    waitForPaint(() => setTimeout(resolve, 0));
    document.addEventListener("visibilitychange", () => resolve(), { once: true });
    setTimeout(resolve, UNREPORTED_PAINT_FALLBACK_MS);
  });
  return painted;
}

/** A loader that starts only after the first paint. */
export function loadAfterFirstPaint<T>(load: () => Promise<T>): () => Promise<T> {
  return () => afterFirstPaint().then(load);
}
