// Long imports give the page its turn now and then, so that no single task
// of an import keeps the page from drawing or answering for long.
import { yieldToEventLoop } from "@/app/utils/yieldToEventLoop";

/** Work slices of at most about `budgetMs`: `due()` tells when to give the page its turn. */
export function createPacer(budgetMs = 40) {
  let since = performance.now();
  return {
    due(): boolean {
      return performance.now() - since >= budgetMs;
    },
    async pause(): Promise<void> {
      await yieldToEventLoop();
      since = performance.now();
    },
  };
}
