// Coalesces the realtime reports of remote board changes into pulls: reports
// for one board within 40 ms of each other make one pull, and pulls of one
// board never overlap. Every caller of a burst gets the same promise.
import { boardsClient } from "../platform/core/boards";
import { createLogger } from "../platform/logger";

const log = createLogger();

export const REMOTE_PULL_COALESCE_MS = 40;

export interface RemotePullHooks {
  /** The open board's id and the cloud id it is known by. */
  openBoard(): { id: string; cloudId?: string } | null;
  /** Loads board data into the board store as a remote pull when it is newer than what was loaded. */
  loadIfNewer(data: unknown): void;
  reloadBoardList(): Promise<void>;
  reloadCurrentBoard(): Promise<void>;
}

interface Pending {
  timer: ReturnType<typeof setTimeout>;
  reloadCurrentWhenNotApplied: boolean;
  context: string;
  promise: Promise<unknown>;
  resolve: (value: unknown) => void;
  reject: (error: unknown) => void;
}

function holdsOpenBoard(answer: unknown, open: { id: string; cloudId?: string } | null): boolean {
  if (!open || typeof answer !== "object" || answer === null) return false;
  const board = (answer as { board?: { id?: unknown; cloudId?: unknown } }).board;
  return !!board && (board.id === open.id || (open.cloudId !== undefined && board.cloudId === open.cloudId));
}

export function createRemoteBoardPuller(hooks: RemotePullHooks) {
  const pending = new Map<string, Pending>();
  const inFlight = new Map<string, Promise<unknown>>();

  async function pull(boardId: string, context: string, reloadCurrent: boolean): Promise<unknown> {
    const answer = await boardsClient.applyRemoteChange("boards", boardId);
    const applied = holdsOpenBoard(answer, hooks.openBoard());
    if (applied) hooks.loadIfNewer(answer);
    await Promise.all([
      hooks.reloadBoardList().catch((error: unknown) => log.error(`[${context}] Failed to reload boards:`, error)),
      !applied && reloadCurrent
        ? hooks.reloadCurrentBoard().catch((error: unknown) => log.error(`[${context}] Failed to reload current board:`, error))
        : Promise.resolve(),
    ]);
    return answer;
  }

  function fire(boardId: string): void {
    const entry = pending.get(boardId);
    if (!entry) return;
    pending.delete(boardId);
    const previous = inFlight.get(boardId) ?? Promise.resolve();
    const next = previous
      .catch(() => undefined)
      .then(() => pull(boardId, entry.context, entry.reloadCurrentWhenNotApplied));
    inFlight.set(boardId, next);
    next.then(entry.resolve, entry.reject).finally(() => {
      if (inFlight.get(boardId) === next) inFlight.delete(boardId);
    });
  }

  return function scheduleRemoteBoardPull(boardId: string, context: string, reloadCurrentWhenNotApplied: boolean): Promise<unknown> {
    const existing = pending.get(boardId);
    if (existing) {
      clearTimeout(existing.timer);
      existing.reloadCurrentWhenNotApplied ||= reloadCurrentWhenNotApplied;
      existing.context = context;
      existing.timer = setTimeout(() => fire(boardId), REMOTE_PULL_COALESCE_MS);
      return existing.promise;
    }
    let resolve!: (value: unknown) => void;
    let reject!: (error: unknown) => void;
    const promise = new Promise<unknown>((res, rej) => {
      resolve = res;
      reject = rej;
    });
    pending.set(boardId, {
      timer: setTimeout(() => fire(boardId), REMOTE_PULL_COALESCE_MS),
      reloadCurrentWhenNotApplied,
      context,
      promise,
      resolve,
      reject,
    });
    return promise;
  };
}
