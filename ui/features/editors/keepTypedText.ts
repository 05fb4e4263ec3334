/**
 * Keeps what is typed into an inline editor when the board is left: before
 * another board opens and when the page is hidden or goes away, the open
 * editor is saved first (the commit registered here, run by the board's
 * save). Text the core would refuse cannot be saved; it stays in the open
 * editor, and when the page is hidden or goes away it is also kept in local
 * storage (until the editor closes) and put back into the editor the next
 * time its board opens.
 */
import { registerBeforeWindowClose } from "@/app/hooks/beforeWindowClose";
import { registerCommitBeforeSwitch } from "@/app/hooks/saveBeforeSwitch";
import { boardStore } from "@/boards/store/boardStore";
import type { EditorDraft } from "./editingStore";
import { editing } from "./editing";

export const DRAFT_KEY = "plixta-editor-draft";

interface StoredDraft {
  boardId: string;
  draft: EditorDraft;
}

function storage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

function keepDraft(stored: StoredDraft): void {
  try {
    storage()?.setItem(DRAFT_KEY, JSON.stringify(stored));
  } catch {
    // Storage full or refused: the editor still holds the text while the page lives.
  }
}

function dropDraft(): void {
  try {
    storage()?.removeItem(DRAFT_KEY);
  } catch {
    // nothing kept
  }
}

function readDraft(): StoredDraft | null {
  try {
    const text = storage()?.getItem(DRAFT_KEY);
    if (!text) return null;
    const value = JSON.parse(text) as Partial<StoredDraft>;
    const draft = value.draft as Partial<EditorDraft> | undefined;
    if (typeof value.boardId !== "string" || !draft || typeof draft.elementId !== "string") return null;
    const valid =
      (draft.kind === "note" && typeof draft.content === "string") ||
      (draft.kind === "column" && typeof draft.title === "string") ||
      (draft.kind === "todo" && Array.isArray(draft.items) && draft.items.every((i) => i && typeof i.id === "string" && typeof i.text === "string" && typeof i.completed === "boolean"));
    return valid ? (value as StoredDraft) : null;
  } catch {
    return null;
  }
}

/** Keeps the open editor's refused text for the next opening of its board. */
function keepHeldDraft(): void {
  const boardId = boardStore.store.getState().currentBoard?.id;
  const draft = editing.actions.heldDraft();
  if (boardId && draft) keepDraft({ boardId, draft });
}

/** Puts a kept draft of the open board back into its editor. */
function restoreDraft(): void {
  const stored = readDraft();
  const boardId = boardStore.store.getState().currentBoard?.id;
  if (!stored || !boardId || stored.boardId !== boardId) return;
  dropDraft();
  editing.actions.restoreDraft(stored.draft);
}

/** Installs the commit before board switches and the keeping of refused text; answers the uninstall. */
export function installKeepTypedText(): () => void {
  const releaseCommit = registerCommitBeforeSwitch(() => editing.actions.commitOpenEditor());
  const onVisibility = () => {
    if (document.visibilityState === "hidden") keepHeldDraft();
  };
  document.addEventListener("visibilitychange", onVisibility);
  window.addEventListener("pagehide", keepHeldDraft);
  const releaseClose = registerBeforeWindowClose(keepHeldDraft);
  const stopBoardWatch = boardStore.store.subscribe((state, previous) => {
    if (state.boardLoadGeneration !== previous.boardLoadGeneration) restoreDraft();
  });
  // A kept copy lives as long as its editor: changed and saved, or discarded,
  // it goes. An editor closed because its board was loaded again (a reload
  // of the page or of the board) is put back by `restoreDraft` instead.
  const openGeneration = () => boardStore.store.getState().boardLoadGeneration;
  let held: (StoredDraft & { generation: number }) | null = null;
  const watchHeld = () => {
    const draft = editing.actions.heldDraft();
    const boardId = boardStore.store.getState().currentBoard?.id;
    if (draft && boardId) {
      held = { boardId, draft, generation: openGeneration() };
      return;
    }
    if (held && held.generation !== openGeneration() && held.boardId === boardId) keepDraft(held);
    else if (held) dropDraft();
    held = null;
  };
  const stopEditorWatch = editing.store.subscribe(watchHeld);
  restoreDraft();
  return () => {
    releaseCommit();
    document.removeEventListener("visibilitychange", onVisibility);
    window.removeEventListener("pagehide", keepHeldDraft);
    releaseClose();
    stopBoardWatch();
    stopEditorWatch();
  };
}
