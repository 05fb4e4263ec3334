// The application's save-before-switching function: the board management
// calls `runSaveBeforeSwitch()` before it opens another board, so pending
// edits of the open board are written first. A newer registration replaces
// the older one; releasing removes only one's own.
//
// Edits not yet in the board store (an open text editor) are committed
// first, through the registered commit; when it answers a refusal (text the
// core would not store), the switch fails with `HeldEditorError` and the
// editor stays open with what was typed.
type Flush = () => Promise<void>;
type Commit = () => string | null;
/**
 * Keeps a copy of what the open editor holds as the page is hidden or goes
 * away; answers the copy's release, run once the save that carries the
 * text has been written (a page that dies first leaves the copy behind).
 */
type KeepCopy = () => (() => void) | null;

/** The open editor holds text that cannot be saved, so its board cannot be left yet; the message is the refusal. */
export class HeldEditorError extends Error {
  override name = "HeldEditorError";
}

let current: Flush | null = null;
let commit: Commit | null = null;
let keepCopy: KeepCopy | null = null;

export function registerSaveBeforeSwitch(flush: Flush): () => void {
  current = flush;
  return () => {
    if (current === flush) current = null;
  };
}

export function registerCommitBeforeSwitch(fn: Commit): () => void {
  commit = fn;
  return () => {
    if (commit === fn) commit = null;
  };
}

export function registerKeepBeforeLeaving(fn: KeepCopy): () => void {
  keepCopy = fn;
  return () => {
    if (keepCopy === fn) keepCopy = null;
  };
}

/** Runs the registered save at once (nothing to commit first); what it has not seen yet counts as changed. */
export function runPendingSave(): Promise<void> {
  return current ? current() : Promise.resolve();
}

export async function runSaveBeforeSwitch(): Promise<void> {
  const refusal = commit?.() ?? null;
  if (refusal) throw new HeldEditorError(refusal);
  if (current) await current();
}

/**
 * The same before the page is hidden or goes away, where nothing can be
 * refused: an editor holding refused text keeps it (and keeps it for the
 * next opening), and everything else is saved all the same. The save may
 * not outlive the page (a reload cuts it off, or it waits behind one still
 * on its way), so the committed text is also kept until it is written.
 */
export async function runSaveBeforeLeaving(): Promise<void> {
  const release = keepCopy?.() ?? null;
  commit?.();
  if (current) await current();
  release?.();
}
