// Turns an asynchronous registration into a synchronous unsubscribe.
// The returned function may be called at any time, also before the
// registration has completed (the unlisten then runs as soon as it arrives),
// and any number of times (only the first call does something).
export type Unsubscribe = () => void;

export function subscribeAsync(
  start: () => Promise<Unsubscribe>,
  onError: (error: unknown) => void,
): Unsubscribe {
  let active = true;
  let done = false;
  let unlisten: Unsubscribe | undefined;

  start().then(
    (fn) => {
      if (active) unlisten = fn;
      else fn();
    },
    (error: unknown) => onError(error),
  );

  return () => {
    if (done) return;
    done = true;
    active = false;
    if (unlisten) {
      const fn = unlisten;
      unlisten = undefined;
      fn();
    }
  };
}
