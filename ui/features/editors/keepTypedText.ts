/**
 * Keeps what is typed into an inline editor when the board is left: before
 * another board opens and when the page is hidden or goes away, the open
 * editor is saved first (the commit registered here, run by the board's
 * save). Text the core would refuse cannot be saved; it stays in the open
 * editor, and when the page is hidden or goes away it is also kept in local
 * storage (until the editor closes) and put back into the editor the next
 * time its board opens.
 *
 * Text that can be saved is committed and saved as the page goes away, but
 * that save may not outlive the page (a reload cuts it off, or it waits
 * behind a save still on its way). So a copy of it is kept in local storage
 * too, until the save is written; when the page dies first, the next opening
 * of its board writes the copied text into the element if the board did not
 * get it.
 */
import { registerBeforeWindowClose } from "@/app/hooks/beforeWindowClose";
import { registerCommitBeforeSwitch, registerKeepBeforeLeaving, runPendingSave } from "@/app/hooks/saveBeforeSwitch";
import { boardStore } from "@/boards/store/boardStore";
import { NOTE_PLACEHOLDER } from "@/canvas/text/textLayout";
import type { TodoItem } from "@/elements/schema";
import type { EditorDraft } from "./editingStore";
import { editing } from "./editing";

export const DRAFT_KEY = "plixta-editor-draft";
/** Committed text whose save had not been written when the page went away. */
export const UNSAVED_KEY = "plixta-editor-unsaved";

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

function keepDraft(stored: StoredDraft, key = DRAFT_KEY): void {
  try {
    storage()?.setItem(key, JSON.stringify(stored));
  } catch {
    // Storage full or refused: the editor (or the board) still holds the text while the page lives.
  }
}

function dropDraft(key = DRAFT_KEY): void {
  try {
    storage()?.removeItem(key);
  } catch {
    // nothing kept
  }
}

function keptText(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

const openBoardId = () => boardStore.store.getState().currentBoard?.id;

/** Drops the copy under `key` unless a later leave replaced what was `kept` there. */
function dropIfUnchanged(key: string, kept: string | null): void {
  if (kept !== null && keptText(key) === kept) dropDraft(key);
}

/** The valid copy under `key` when it belongs to the open board. */
function keptForOpenBoard(key: string): StoredDraft | null {
  const stored = readDraft(key);
  const boardId = openBoardId();
  return stored && boardId && stored.boardId === boardId ? stored : null;
}

function readDraft(key: string): StoredDraft | null {
  try {
    const text = keptText(key);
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
  const boardId = openBoardId();
  const draft = editing.actions.heldDraft();
  if (boardId && draft) keepDraft({ boardId, draft });
}

/**
 * As the page is hidden or goes away: copies the open editor's text when it
 * can be saved (refused text is kept as its draft instead); answers the
 * copy's release, which drops it unless a later leave replaced it.
 */
function keepUnsavedCopy(): (() => void) | null {
  const boardId = openBoardId();
  const draft = editing.actions.openDraft();
  if (!boardId || !draft || editing.actions.heldDraft()) return null;
  keepDraft({ boardId, draft }, UNSAVED_KEY);
  const kept = keptText(UNSAVED_KEY);
  return () => dropIfUnchanged(UNSAVED_KEY, kept);
}

const itemKey = (items: readonly TodoItem[]) => JSON.stringify(items.map((i) => [i.id, i.text, i.completed, i.indent ?? 0]));

/** Whether the open board's element holds other text than the copy (false when the element is gone). */
function differsFromBoard(draft: EditorDraft): boolean {
  const element = boardStore.document.getState().elements.find((e) => e.id === draft.elementId);
  switch (draft.kind) {
    case "note":
      return element?.type === "note" && (element.content === NOTE_PLACEHOLDER ? "" : element.content) !== draft.content;
    case "todo":
      return element?.type === "todo" && itemKey(element.items) !== itemKey(draft.items);
    case "column":
      return element?.type === "column" && element.title !== draft.title;
  }
}

/**
 * Writes a copied text the open board did not get into its element, as its
 * editor would have, and saves it; the copy goes once that save is written.
 */
function replayUnsavedCopy(): void {
  const stored = keptForOpenBoard(UNSAVED_KEY);
  if (!stored) return;
  const boardId = stored.boardId;
  const kept = keptText(UNSAVED_KEY);
  const release = () => dropIfUnchanged(UNSAVED_KEY, kept);
  // Once the opening has finished (its save baseline is the board as read):
  // the autosave takes the loaded board first, so the text written after it
  // is a change it saves.
  queueMicrotask(() => {
    if (openBoardId() !== boardId || !differsFromBoard(stored.draft)) return release();
    void runPendingSave().catch(() => undefined);
    if (!editing.actions.restoreDraft(stored.draft) || editing.actions.commitOpenEditor() !== null) return release();
    runPendingSave().then(release, () => undefined); // a refused save is reported by the autosave; the copy stays
  });
}

/** Puts a kept draft of the open board back into its editor. */
function restoreDraft(): void {
  const stored = keptForOpenBoard(DRAFT_KEY);
  if (!stored) return;
  dropDraft();
  editing.actions.restoreDraft(stored.draft);
}

/** Installs the commit before board switches and the keeping of refused text; answers the uninstall. */
export function installKeepTypedText(): () => void {
  const releaseCommit = registerCommitBeforeSwitch(() => editing.actions.commitOpenEditor());
  const releaseKeep = registerKeepBeforeLeaving(keepUnsavedCopy);
  const onVisibility = () => {
    if (document.visibilityState === "hidden") keepHeldDraft();
  };
  document.addEventListener("visibilitychange", onVisibility);
  window.addEventListener("pagehide", keepHeldDraft);
  const releaseClose = registerBeforeWindowClose(keepHeldDraft);
  const stopBoardWatch = boardStore.store.subscribe((state, previous) => {
    if (state.boardLoadGeneration === previous.boardLoadGeneration) return;
    replayUnsavedCopy();
    restoreDraft();
  });
  // A kept copy lives as long as its editor: changed and saved, or discarded,
  // it goes. An editor closed because its board was loaded again (a reload
  // of the page or of the board) is put back by `restoreDraft` instead.
  const openGeneration = () => boardStore.store.getState().boardLoadGeneration;
  let held: (StoredDraft & { generation: number }) | null = null;
  const watchHeld = () => {
    const draft = editing.actions.heldDraft();
    const boardId = openBoardId();
    if (draft && boardId) {
      held = { boardId, draft, generation: openGeneration() };
      return;
    }
    if (held && held.generation !== openGeneration() && held.boardId === boardId) keepDraft(held);
    else if (held) dropDraft();
    held = null;
  };
  const stopEditorWatch = editing.store.subscribe(watchHeld);
  replayUnsavedCopy();
  restoreDraft();
  return () => {
    releaseCommit();
    releaseKeep();
    document.removeEventListener("visibilitychange", onVisibility);
    window.removeEventListener("pagehide", keepHeldDraft);
    releaseClose();
    stopBoardWatch();
    stopEditorWatch();
  };
}
