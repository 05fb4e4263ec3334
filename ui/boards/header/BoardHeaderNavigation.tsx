// The header's board navigation: back, home, the breadcrumb of the open
// board's ancestors and its title, renamable in place, and the shared-access
// badge. With no board open it reads "No board selected".
import { useEffect, useRef, useState, useSyncExternalStore, type KeyboardEvent, type MouseEvent } from "react";
import { ChevronRight, Pencil } from "lucide-react";
import type { Board } from "@/app/records/board";
import { useAppStore } from "@/app/store/appStore";
import { useGlobalSettings } from "@/app/settings/globalSettings";
import { notifications } from "@/app/notifications/notifications";
import { BoardNavigation, SharedBoardBadge } from "@/app/shell/HeaderLayout";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/app/design/Overlays";
import { useBoardStore } from "../store/boardStore";
import { boards } from "../runtime";
import { classifyBoardRename } from "../tree/treeActions";
import { clearBoardRenameRequest, useBoardRenameRequest } from "../tree/renameRequest";
import { createLogger } from "@/app/platform/logger";

const log = createLogger();

/** The ancestors from the root down: following parents until none, a missing one, or a repeat. */
export function boardAncestors(list: readonly Board[], board: Board): Board[] {
  const byId = new Map(list.map((b) => [b.id, b]));
  const chain: Board[] = [];
  const seen = new Set([board.id]);
  let parentId = board.parentId ?? null;
  while (parentId !== null) {
    const parent = byId.get(parentId);
    if (!parent || seen.has(parent.id)) break;
    seen.add(parent.id);
    chain.unshift(parent);
    parentId = parent.parentId ?? null;
  }
  return chain;
}

function openBoard(id: string): void {
  void boards.loadBoardData(id).catch((error: unknown) => log.error("Failed to load board:", error));
}

export function BoardTitle({ board, canRename }: { board: Board; canRename: boolean }) {
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState(board.name);
  const committing = useRef(false);
  const cancelled = useRef(false);
  const title = useRef<HTMLButtonElement>(null);
  const request = useBoardRenameRequest();

  const start = () => {
    if (!canRename) return;
    cancelled.current = false;
    setDraft(board.name);
    setEditing(true);
  };

  useEffect(() => {
    if (request === null) return;
    clearBoardRenameRequest();
    if (request === board.id) start();
    // start reads the current board; the request is the trigger
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [request]);

  useEffect(() => {
    if (!editing) setDraft(board.name);
  }, [board.name, editing]);

  const commit = async (via: "enter" | "blur") => {
    if (committing.current) return;
    if (via === "blur" && cancelled.current) return;
    const result = classifyBoardRename(draft, board.name);
    if (result.kind === "invalid") {
      if (via === "enter") {
        notifications.error("Invalid board name", result.message);
        return;
      }
      setDraft(board.name);
      setEditing(false);
      return;
    }
    setEditing(false);
    if (via === "enter") queueMicrotask(() => title.current?.focus());
    if (result.kind !== "commit") return;
    committing.current = true;
    try {
      await boards.renameBoard(board.id, result.name);
    } catch (error) {
      log.error("Failed to rename board:", error);
      notifications.error("Failed to rename board", "Please try again.");
    } finally {
      committing.current = false;
    }
  };

  if (!canRename) {
    return (
      <span data-testid="board-title" className="max-w-[12rem] truncate text-sm font-medium" title={board.name}>
        {board.name}
      </span>
    );
  }
  if (editing) {
    return (
      <input
        autoFocus
        aria-label="Board name"
        data-testid="board-title-input"
        className="w-48 rounded border border-border-control bg-canvas px-1.5 py-0.5 text-sm"
        value={draft}
        onFocus={(e) => e.target.select()}
        onChange={(e) => setDraft(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            void commit("enter");
          } else if (e.key === "Escape") {
            e.preventDefault();
            cancelled.current = true;
            setDraft(board.name);
            setEditing(false);
            queueMicrotask(() => title.current?.focus());
          }
        }}
        onBlur={() => void commit("blur")}
      />
    );
  }
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <button
          ref={title}
          type="button"
          data-testid="board-title"
          className="group flex min-w-0 items-center gap-1 rounded px-1 py-0.5 text-sm font-medium hover:bg-hover-overlay"
          onDoubleClick={start}
          onKeyDown={(e: KeyboardEvent) => {
            if (e.key === "Enter" || e.key === " ") {
              e.preventDefault();
              start();
            }
          }}
          // A click from the keyboard (detail 0) starts editing too.
          onClick={(e: MouseEvent) => {
            if (e.detail === 0) start();
          }}
        >
          <span className="max-w-[12rem] truncate">{board.name}</span>
          <Pencil size={12} aria-hidden="true" className="opacity-0 group-hover:opacity-60" />
        </button>
      </TooltipTrigger>
      <TooltipContent side="bottom">{board.name}</TooltipContent>
    </Tooltip>
  );
}

export function BoardBreadcrumb({ board, canRename }: { board: Board; canRename: boolean }) {
  const list = useAppStore((s) => s.boards);
  const ancestors = boardAncestors(list, board);
  return (
    <nav aria-label="Board navigation" className="flex min-w-0 items-center gap-1">
      {ancestors.map((a) => (
        <span key={a.id} className="flex min-w-0 items-center gap-1">
          <button
            type="button"
            aria-label={`Navigate to ${a.name}`}
            className="max-w-[8rem] truncate rounded px-1 py-0.5 text-sm text-text-secondary hover:bg-hover-overlay"
            onClick={() => openBoard(a.id)}
          >
            {a.name}
          </button>
          <ChevronRight size={12} aria-hidden="true" className="shrink-0 text-text-tertiary" />
        </span>
      ))}
      <BoardTitle board={board} canRename={canRename} />
    </nav>
  );
}

function useCanGoBack(): boolean {
  return useSyncExternalStore(
    (listener) => boards.history.store.subscribe(listener),
    () => boards.history.canGoBack(),
  );
}

export function BoardHeaderNavigation() {
  const board = useBoardStore((s) => s.currentBoard);
  const shared = useBoardStore((s) => s.sharedBoardAccess);
  const canGoBack = useCanGoBack();
  const homeId = useGlobalSettings((s) => s.homeBoardId);
  const homeListed = useAppStore((s) => homeId !== null && s.boards.some((b) => b.id === homeId));
  if (!board) {
    return (
      <BoardNavigation
        data-testid="board-navigation"
        title={<span className="text-sm text-text-tertiary">No board selected</span>}
        {...(homeListed && homeId ? { home: { disabled: false, onClick: () => openBoard(homeId) } } : {})}
      />
    );
  }
  const canRename = shared === null || shared.accessLevel === "edit";
  return (
    <BoardNavigation
      data-testid="board-navigation"
      back={{ disabled: !canGoBack, onClick: () => void boards.goBack() }}
      {...(homeListed && homeId ? { home: { disabled: homeId === board.id, onClick: () => openBoard(homeId) } } : {})}
      title={
        <>
          <BoardBreadcrumb board={board} canRename={canRename} />
          {shared && <SharedBoardBadge accessLevel={shared.accessLevel} />}
        </>
      }
    />
  );
}
