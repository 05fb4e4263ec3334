// A request to start renaming a board in the header title (the "Rename board"
// shortcut). The title of that board takes it up; any title clears it.
import { createStore } from "zustand/vanilla";
import { useStore } from "zustand";

const store = createStore<{ boardId: string | null }>(() => ({ boardId: null }));

export function requestBoardRename(boardId: string): void {
  store.setState({ boardId });
}

export function clearBoardRenameRequest(): void {
  if (store.getState().boardId !== null) store.setState({ boardId: null });
}

export function useBoardRenameRequest(): string | null {
  return useStore(store, (s) => s.boardId);
}
