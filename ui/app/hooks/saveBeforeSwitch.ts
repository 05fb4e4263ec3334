// The application's save-before-switching function: the board management
// calls `runSaveBeforeSwitch()` before it opens another board, so pending
// edits of the open board are written first. A newer registration replaces
// the older one; releasing removes only one's own.
type Flush = () => Promise<void>;

let current: Flush | null = null;

export function registerSaveBeforeSwitch(flush: Flush): () => void {
  current = flush;
  return () => {
    if (current === flush) current = null;
  };
}

export async function runSaveBeforeSwitch(): Promise<void> {
  if (current) await current();
}
