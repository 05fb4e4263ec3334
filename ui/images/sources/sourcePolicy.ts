// The source policy, and the SVG sanitizer under it, come with the board page
// instead of the shell's first paint: the shell shows no element. Every path
// that puts a board into the board store awaits `loadSourcePolicy` first, and
// the board page itself waits for it, so the store's synchronous edits, which
// only run on an open board, always find it loaded.
type SourcePolicy = typeof import("./dataSrcPolicy");

let loaded: SourcePolicy | undefined;
let loading: Promise<SourcePolicy> | undefined;

/** Loads the policy once; later calls answer the same promise. */
export function loadSourcePolicy(): Promise<SourcePolicy> {
  loading ??= import("./dataSrcPolicy").then(
    (policy) => (loaded = policy),
    (error: unknown) => {
      // A failed fetch may be retried by the next caller.
      loading = undefined;
      throw error;
    },
  );
  return loading;
}

/** The loaded policy; a programming error (it throws) before `loadSourcePolicy` has settled. */
export function loadedSourcePolicy(): SourcePolicy {
  if (!loaded) throw new Error("The image source policy is used before it was loaded");
  return loaded;
}
