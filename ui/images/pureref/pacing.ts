// Long imports give the page its turn now and then, so that no single task
// of an import keeps the page from drawing or answering for long.

/** Resolves in a task of its own, after whatever the page has waiting. */
export function nextTask(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/** Work slices of at most about `budgetMs`: `due()` tells when to give the page its turn. */
export function createPacer(budgetMs = 40) {
  let since = performance.now();
  return {
    due(): boolean {
      return performance.now() - since >= budgetMs;
    },
    async pause(): Promise<void> {
      await nextTask();
      since = performance.now();
    },
  };
}
