// Runs at once when the last run is at least `wait` ms ago; calls inside the
// wait keep only their latest arguments for one trailing run at its end.
export interface Throttled<A extends unknown[]> {
  (...args: A): void;
  cancel(): void;
}

export function throttleWithTrailing<A extends unknown[]>(fn: (...args: A) => void, wait: number, now: () => number = Date.now): Throttled<A> {
  let lastRun = -Infinity;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let pending: A | null = null;

  const run = (args: A) => {
    lastRun = now();
    fn(...args);
  };

  const throttled = (...args: A) => {
    const since = now() - lastRun;
    if (since >= wait) {
      if (timer !== null) clearTimeout(timer);
      timer = null;
      pending = null;
      run(args);
      return;
    }
    pending = args;
    if (timer === null) {
      timer = setTimeout(() => {
        timer = null;
        const next = pending;
        pending = null;
        if (next) run(next);
      }, wait - since);
    }
  };
  throttled.cancel = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    pending = null;
  };
  return throttled;
}
