// The desktop window holds its close until the page has done what must not be
// lost (the open editor committed, pending edits and a changed view saved):
// the core calls `window.__PLIXTA_BEFORE_CLOSE__` and closes the window when
// the promise it answers settles, or after a few seconds if it never does.
type Task = () => Promise<unknown> | unknown;

declare global {
  interface Window {
    __PLIXTA_BEFORE_CLOSE__?: () => Promise<void>;
  }
}

const tasks = new Set<Task>();

/** Adds work to run before the window closes; answers its removal. */
export function registerBeforeWindowClose(task: Task): () => void {
  tasks.add(task);
  if (typeof window !== "undefined") window.__PLIXTA_BEFORE_CLOSE__ = runBeforeWindowClose;
  return () => {
    tasks.delete(task);
  };
}

/** Runs every registered task in registration order; one that fails keeps none of the others from running. */
export async function runBeforeWindowClose(): Promise<void> {
  const running: Promise<unknown>[] = [];
  for (const task of [...tasks]) {
    try {
      running.push(Promise.resolve(task()));
    } catch (error) {
      running.push(Promise.reject(error));
    }
  }
  await Promise.allSettled(running);
}
