// Long work (an import, an export) gives the page its turn now and then, so
// that no single task keeps the page from drawing or answering for long.

/** Resolves in a task of its own, after whatever the page has waiting. */
export function yieldToEventLoop(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}
