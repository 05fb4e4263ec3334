// Saves the open board a fixed delay after its element list last changed.
//
// - The element list is compared by identity; a new load generation (a board
//   loaded or reloaded) makes the current list the baseline without saving.
// - One save runs at a time; a request while a save runs makes exactly one
//   more save after it, with the newest content.
// - A save the core refuses leaves the board dirty (nothing is dropped), logs
//   "Auto-save failed" and shows the core's message once per board and
//   distinct message; the next change, or a flush, tries again. A flush
//   passes the failure on, so opening another board keeps the unsaved one open.
import { createLogger } from "../platform/logger";
import { getErrorMessage } from "../platform/errors";
import { notifications } from "../notifications/notifications";

const log = createLogger({ module: "AutoSave" });

// Element lists of boards whose latest edits have not reached the disk (the
// core refused the save, or the board was left before a save could run).
// The board management restores from here when such a board is opened again,
// so nothing is dropped while the app runs.
const unsavedBoards = new Map<string, readonly unknown[]>();

export function getUnsavedBoardElements(boardId: string): readonly unknown[] | undefined {
  return unsavedBoards.get(boardId);
}

export interface AutoSaveSource {
  boardId: string | null;
  elements: readonly unknown[] | null;
  loadGeneration: number;
  /** Boards opened from the shared-with-me list are never auto-saved. */
  readOnly: boolean;
}

export interface AutoSaveState {
  isDirty: boolean;
  isSaving: boolean;
  savedGeneration: number;
}

export interface AutoSaverOptions {
  delay?: number;
  /** Saves the open board through the board management; rejects with the core's error. */
  save: (boardId: string) => Promise<void>;
  /** Counts one pending change for the sync status after a successful save. */
  onSaved?: (boardId: string) => void;
  onStateChange?: (state: AutoSaveState) => void;
  notifyError?: (title: string, message: string) => void;
}

export class AutoSaver {
  private readonly delay: number;
  private source: AutoSaveSource = { boardId: null, elements: null, loadGeneration: -1, readOnly: false };
  private baseline: readonly unknown[] | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private dirty = false;
  private saving: Promise<void> | null = null;
  private rerun = false;
  private savedGeneration = 0;
  private readonly reported = new Set<string>();

  constructor(private readonly options: AutoSaverOptions) {
    this.delay = options.delay ?? 500;
  }

  get state(): AutoSaveState {
    return { isDirty: this.dirty, isSaving: this.saving !== null, savedGeneration: this.savedGeneration };
  }

  private get active(): boolean {
    return this.source.boardId !== null && !this.source.readOnly;
  }

  update(next: AutoSaveSource): void {
    const previous = this.source;
    this.source = next;
    if (next.boardId !== previous.boardId || next.loadGeneration !== previous.loadGeneration || !this.active) {
      if (this.dirty && previous.boardId !== null && previous.elements) unsavedBoards.set(previous.boardId, previous.elements);
      this.clearTimer();
      this.baseline = next.elements;
      this.setDirty(false);
      return;
    }
    if (next.elements === this.baseline) return;
    this.setDirty(true);
    this.clearTimer();
    this.timer = setTimeout(() => {
      this.timer = null;
      // Already logged and shown; the board stays dirty for the next attempt.
      this.requestSave().catch(() => undefined);
    }, this.delay);
  }

  /** Stops the timer and saves at once when there is something unsaved. */
  async flush(): Promise<void> {
    this.clearTimer();
    if (this.dirty || this.saving) await this.requestSave();
  }

  dispose(): void {
    this.clearTimer();
  }

  private requestSave(): Promise<void> {
    if (this.saving) {
      this.rerun = true;
      return this.saving;
    }
    if (!this.active || !this.dirty) return Promise.resolve();
    this.saving = this.saveLoop().finally(() => {
      this.saving = null;
      this.emit();
    });
    this.emit();
    return this.saving;
  }

  private async saveLoop(): Promise<void> {
    do {
      this.rerun = false;
      const { boardId, elements, loadGeneration } = this.source;
      if (boardId === null || !this.active) return;
      try {
        await this.options.save(boardId);
      } catch (error) {
        if (elements) unsavedBoards.set(boardId, elements);
        this.reportFailure(boardId, error);
        if (this.rerun) continue;
        throw error;
      }
      if (unsavedBoards.get(boardId) === elements || this.source.boardId === boardId) unsavedBoards.delete(boardId);
      log.debug("Auto-saved board", { boardId });
      this.options.onSaved?.(boardId);
      this.savedGeneration += 1;
      this.forgetReported(boardId);
      if (this.source.boardId === boardId && this.source.loadGeneration === loadGeneration) {
        this.baseline = elements;
        this.setDirty(this.source.elements !== elements);
      }
    } while (this.rerun);
  }

  private reportFailure(boardId: string, error: unknown): void {
    log.error("Auto-save failed", error);
    const message = getErrorMessage(error);
    const key = `${boardId}\u0000${message}`;
    if (this.reported.has(key)) return;
    this.reported.add(key);
    const show = this.options.notifyError ?? ((title: string, text: string) => notifications.error(title, text));
    show("Changes could not be saved", message);
  }

  private forgetReported(boardId: string): void {
    for (const key of this.reported) if (key.startsWith(`${boardId}\u0000`)) this.reported.delete(key);
  }

  private clearTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private setDirty(dirty: boolean): void {
    if (this.dirty === dirty) return;
    this.dirty = dirty;
    this.emit();
  }

  private emit(): void {
    this.options.onStateChange?.(this.state);
  }
}
