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

function nestingScope() {
  let depth = 0;
  return {
    run<T>(body: () => T): T {
      depth += 1;
      try {
        return body();
      } finally {
        depth -= 1;
      }
    },
    active: (): boolean => depth > 0,
  };
}

const silent = nestingScope();
const remotePull = nestingScope();
const successors = new WeakMap<object, object>();

export const runSilently = <T>(change: () => T): T => silent.run(change);
export const runAsRemoteBoardPull = <T>(reload: () => T): T => remotePull.run(reload);
export const isSilentChange = silent.active;
export const isRemoteBoardPull = remotePull.active;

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
