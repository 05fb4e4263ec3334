// While a user is signed in: follow the realtime reports of the user's boards
// and of the open board's elements, drop this client's own echoes, and turn
// the rest into coalesced pulls of the changed board.
import { useEffect, useMemo, useRef } from "react";
import type { RealtimeAdapter, RealtimeChange } from "../platform/adapters/types";
import type { Board } from "../records/board";
import { isRecentLocalWrite, isStaleBoardEcho } from "../utils/realtimeEchoes";
import { createRemoteBoardPuller, type RemotePullHooks } from "./remoteBoardPull";
import { createLogger } from "../platform/logger";

const log = createLogger({ module: "App" });

function text(row: Record<string, unknown> | null, key: string): string {
  const value = row?.[key];
  return typeof value === "string" ? value : "";
}

export interface RealtimeBoardChangesInput {
  realtime: RealtimeAdapter;
  userId: string | null;
  openBoard: { id: string; cloudId?: string } | null;
  boards: () => Board[];
  pullHooks: RemotePullHooks;
}

export function useRealtimeBoardChanges({ realtime, userId, openBoard, boards, pullHooks }: RealtimeBoardChangesInput): void {
  const hooksRef = useRef(pullHooks);
  hooksRef.current = pullHooks;
  const boardsRef = useRef(boards);
  boardsRef.current = boards;
  const openRef = useRef(openBoard);
  openRef.current = openBoard;

  const schedule = useMemo(
    () =>
      createRemoteBoardPuller({
        openBoard: () => hooksRef.current.openBoard(),
        loadIfNewer: (data) => hooksRef.current.loadIfNewer(data),
        reloadBoardList: () => hooksRef.current.reloadBoardList(),
        reloadCurrentBoard: () => hooksRef.current.reloadCurrentBoard(),
      }),
    [],
  );

  useEffect(() => {
    if (!userId) return;
    return realtime.subscribeToBoards(userId, (change: RealtimeChange) => {
      const cloudId = text(change.new, "id") || text(change.old, "id");
      if (cloudId !== "") {
        const local = boardsRef.current().find((b) => b.cloudId === cloudId);
        if (isStaleBoardEcho(change.eventType, change.new?.sync_version ?? change.new?.syncVersion, local?.syncVersion)) return;
      }
      const open = openRef.current;
      schedule(cloudId, "realtime:boards", open !== null && (cloudId === open.cloudId || cloudId === open.id)).catch((error: unknown) =>
        log.error("apply_remote_change(boards) failed:", error),
      );
    });
  }, [realtime, userId, schedule]);

  const openBoardId = openBoard?.id ?? null;
  const openCloudId = openBoard?.cloudId;
  useEffect(() => {
    if (!userId || !openBoardId) return;
    return realtime.subscribeToElements(userId, openCloudId ?? openBoardId, (change: RealtimeChange) => {
      const elementId = text(change.new, "id") || text(change.old, "id");
      if (elementId !== "" && isRecentLocalWrite(elementId)) return;
      const boardId = text(change.new, "board_id") || text(change.old, "board_id") || (openCloudId ?? "");
      schedule(boardId, "realtime:elements", true).catch((error: unknown) => log.error("apply_remote_change(elements) failed:", error));
    });
  }, [realtime, userId, openBoardId, openCloudId, schedule]);
}
