/**
 * Two application-wide scopes that tell the undo history how to treat a
 * change of the element list:
 * - `runSilently`: the program changed elements on its own (an optimised
 *   image source, a repaired record); such changes never make an undo step
 *   of their own and ride along in the next one.
 * - `runAsRemoteBoardPull`: the open board is being reloaded because a pull
 *   brought a newer version; the history is rebased instead of reset.
 * Both are counters, so scopes nest. The callback must make its changes
 * synchronously: the scope ends when it returns.
 *
 * While a silent change replaces an element object, the old object is linked
 * to its replacement, so a rebase can tell "still the program's version" from
 * "edited by the user".
 */

let silentDepth = 0;
let remotePullDepth = 0;
const successors = new WeakMap<object, object>();

export function runSilently<T>(change: () => T): T {
  silentDepth += 1;
  try {
    return change();
  } finally {
    silentDepth -= 1;
  }
}

export function runAsRemoteBoardPull<T>(reload: () => T): T {
  remotePullDepth += 1;
  try {
    return reload();
  } finally {
    remotePullDepth -= 1;
  }
}

export const isSilentChange = (): boolean => silentDepth > 0;
export const isRemoteBoardPull = (): boolean => remotePullDepth > 0;

/** Links an element object to the object a silent change replaced it with. */
export function recordSilentSuccessor(previous: object, next: object): void {
  if (previous !== next) successors.set(previous, next);
}

/** Whether `candidate` is reached from `origin` by following silent replacements. */
export function isSilentSuccessor(origin: object, candidate: object): boolean {
  const seen = new Set<object>();
  for (let at = successors.get(origin); at !== undefined && !seen.has(at); at = successors.get(at)) {
    if (at === candidate) return true;
    seen.add(at);
  }
  return false;
}
