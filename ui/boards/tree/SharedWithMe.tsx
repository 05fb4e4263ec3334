// The sidebar's "Shared with me" section: the boards other users shared with
// the signed-in user, opened read from the cloud (never saved). Hidden while
// signed out or when nothing is shared.
import { useEffect, useRef, useState } from "react";
import type { Board, BoardData } from "@/app/records/board";
import { boardsClient } from "@/app/platform/core/boards";
import { getErrorMessage } from "@/app/platform/errors";
import { notifications } from "@/app/notifications/notifications";
import { useAuthState } from "@/app/store/authState";
import { boardStore } from "../store/boardStore";
import { boards } from "../runtime";
import { loadSourcePolicy } from "@/images/sources/sourcePolicy";
import { createLogger } from "@/app/platform/logger";

const log = createLogger();

export interface SharedBoardRow {
  boardId: string;
  boardName: string;
  accessLevel: string;
  ownerEmail?: string | null;
  sharedAt?: string;
}

interface CloudBoard {
  id: string;
  name: string;
  updatedAt: string;
  syncVersion?: number;
  cloudId?: string | null;
  userId?: string | null;
  zoom?: number | null;
  panX?: number | null;
  panY?: number | null;
}

interface CloudElement {
  id: string;
  elementType: string;
  x: number;
  y: number;
  width: number;
  height: number;
  rotation: number;
  zIndex: number;
  locked?: boolean | null;
  syncVersion?: number;
  data?: Record<string, unknown> | null;
}

const SHOWN_KINDS = new Set(["image", "note", "todo", "swatch", "column", "link"]);

/** The answer of `load_shared_board` as board data; connector rows are left out. */
export function toSharedBoardData(answer: { board: CloudBoard; elements: CloudElement[] }): BoardData<unknown> & { elements: unknown[] } {
  const { board } = answer;
  const elements = answer.elements
    .filter((row) => SHOWN_KINDS.has(row.elementType))
    .map((row) => ({
      id: row.id,
      type: row.elementType,
      x: row.x,
      y: row.y,
      width: row.width,
      height: row.height,
      rotation: row.rotation,
      zIndex: row.zIndex,
      locked: row.locked,
      syncVersion: row.syncVersion,
      synced: true,
      ...(row.data ?? {}),
    }));
  const header = {
    id: board.id,
    name: board.name,
    createdAt: board.updatedAt,
    updatedAt: board.updatedAt,
    syncVersion: board.syncVersion,
    synced: true,
    cloudId: board.cloudId ?? board.id,
    userId: board.userId,
  } as Board;
  const data: BoardData<unknown> & { elements: unknown[] } = { board: header, elements };
  if (board.zoom !== null && board.zoom !== undefined) data.viewport = { zoom: board.zoom, panX: board.panX ?? 0, panY: board.panY ?? 0 };
  return data;
}

const failureText = (error: unknown) => getErrorMessage(error, "Unknown error");

function showLoadFailure(error: unknown): void {
  const text = failureText(error);
  if (text.includes("not found") || text.includes("access revoked")) notifications.error("Board unavailable", "This board is no longer available.");
  else notifications.error("Failed to load board", "Could not load the shared board. Please try again.");
}

export async function openSharedBoard(row: SharedBoardRow): Promise<void> {
  let data: ReturnType<typeof toSharedBoardData>;
  try {
    data = toSharedBoardData(await boardsClient.loadSharedBoard(row.boardId));
  } catch (error) {
    showLoadFailure(error);
    return;
  }
  const open = boardStore.store.getState();
  if (open.currentBoard && open.currentBoard.id !== row.boardId && open.sharedBoardAccess === null) {
    try {
      await boards.saveBoardData(open.currentBoard.id);
    } catch (error) {
      notifications.error(
        "Unsaved changes not saved",
        error instanceof Error ? `Could not save the open board, so it stayed open: ${error.message}` : "Could not save the open board, so it stayed open.",
      );
      return;
    }
  }
  try {
    await loadSourcePolicy();
    boardStore.actions.loadBoard(data);
    boards.rememberLoadedSyncVersion(row.boardId, typeof data.board.syncVersion === "number" ? data.board.syncVersion : null);
    boardStore.actions.setSharedBoardAccess({ accessLevel: row.accessLevel, ownerEmail: row.ownerEmail ?? null });
  } catch (error) {
    showLoadFailure(error);
  }
}

export function SharedWithMe() {
  const signedIn = useAuthState((s) => s.signedIn);
  const [rows, setRows] = useState<SharedBoardRow[]>([]);
  const [loadingId, setLoadingId] = useState<string | null>(null);
  const request = useRef(0);

  useEffect(() => {
    const call = ++request.current;
    if (!signedIn) {
      setRows([]);
      return;
    }
    boardsClient.sharedWithMe().then(
      (answer) => call === request.current && setRows(Array.isArray(answer) ? (answer as SharedBoardRow[]) : []),
      (error: unknown) => {
        if (call !== request.current) return;
        log.error("Failed to fetch shared boards:", error);
        setRows([]);
      },
    );
  }, [signedIn]);

  if (!signedIn || rows.length === 0) return null;
  return (
    <section data-testid="shared-with-me" className="mx-2 mt-3">
      <h3 className="px-1 text-xs font-semibold uppercase tracking-wide text-text-tertiary">Shared with me</h3>
      <ul className="mt-1 flex flex-col">
        {rows.map((row) => (
          <li key={row.boardId}>
            <button
              type="button"
              disabled={loadingId === row.boardId}
              className="flex w-full items-center gap-2 rounded-md px-2 py-1 text-left text-sm hover:bg-surface-hover disabled:opacity-60"
              onClick={async () => {
                setLoadingId(row.boardId);
                try {
                  await openSharedBoard(row);
                } finally {
                  setLoadingId(null);
                }
              }}
            >
              <span className="min-w-0 flex-1 truncate">{loadingId === row.boardId ? "Loading..." : row.boardName}</span>
              <span className="rounded-full bg-surface-secondary px-1.5 text-xs text-text-secondary">{row.accessLevel === "edit" ? "edit" : "view"}</span>
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}
