// The boards visited before the open one, newest last, behind the back control.
import { createStore } from "zustand/vanilla";

export const MAX_HISTORY_SIZE = 50;

export class BackStack {
  readonly store = createStore<{ ids: string[] }>(() => ({ ids: [] }));

  private get ids(): string[] {
    return this.store.getState().ids;
  }

  push(id: string): void {
    if (this.ids.at(-1) === id) return;
    this.store.setState({ ids: [...this.ids, id].slice(-MAX_HISTORY_SIZE) });
  }

  pop(): string | null {
    const ids = this.ids;
    if (ids.length === 0) return null;
    this.store.setState({ ids: ids.slice(0, -1) });
    return ids.at(-1)!;
  }

  canGoBack(): boolean {
    return this.ids.length > 0;
  }

  clear(): void {
    this.store.setState({ ids: [] });
  }

  removeBoard(id: string): void {
    if (this.ids.includes(id)) this.store.setState({ ids: this.ids.filter((entry) => entry !== id) });
  }

  getLastBoardId(): string | null {
    return this.ids.at(-1) ?? null;
  }

  list(): readonly string[] {
    return this.ids;
  }
}
