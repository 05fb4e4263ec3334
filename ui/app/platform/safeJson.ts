// JSON for log lines: error objects become "{name}: {message}" with their
// cause, and a value that cannot be written falls back to its plain text.
function describeError(error: Error, withCause: boolean): string {
  let text = `${error.name}: ${error.message}`;
  if (withCause && error.cause !== undefined) {
    const cause = error.cause;
    let causeText: string;
    if (cause instanceof Error) causeText = describeError(cause, false);
    else if (typeof cause === "string") causeText = cause;
    else causeText = safeJson(cause);
    text += ` (cause: ${causeText})`;
  }
  return text;
}

export function safeJson(value: unknown): string {
  try {
    const text = JSON.stringify(value, (_key, v: unknown) => (v instanceof Error ? describeError(v, true) : v));
    if (text === undefined || text === "") return String(value);
    return text;
  } catch {
    return String(value);
  }
}
