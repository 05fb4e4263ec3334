// The sidebar board tree: creating, opening, renaming, collapsing, deleting
// and moving boards by drag and drop.
import { useEffect, useMemo, useRef, useState, type DragEvent, type KeyboardEvent } from "react";
import { Check, ChevronDown, ChevronRight, House, MoreHorizontal } from "lucide-react";
import type { Board } from "@/app/records/board";
import { Button } from "@/app/design/Button";
import { useAppStore } from "@/app/store/appStore";
import { useOpenLayer } from "@/app/utils/openLayers";
import { joinClassNames } from "@/app/design/classNames";
import { notifications } from "@/app/notifications/notifications";
import { globalSettings, useGlobalSettings } from "@/app/settings/globalSettings";
import { boardStore, useBoardStore } from "../store/boardStore";
import { boards as management } from "../runtime";
import { buildBoardTree, dropZoneFor, flattenBoardTree, planDropMove, planDropToEnd, type BoardTreeRow, type DropZone } from "./boardTree";
import { boardNameProblem, classifyBoardRename, moveBoard, nestBoard, toggleCollapse } from "./treeActions";
import { SampleBoardOffer, TemplateActions, TemplatePicker } from "../templates/TemplateActions";
import { SidebarFrame } from "@/app/shell/SidebarFrame";
import { SharedWithMe } from "./SharedWithMe";
import { SidebarFooter, SidebarHeader } from "./SidebarChrome";
import { useShellContributions } from "@/app/contributions";
import { createLogger } from "@/app/platform/logger";

const log = createLogger();

const viewer: string | null = null;

function useStartUp(): boolean {
  const [loaded, setLoaded] = useState(false);
  useEffect(() => {
    void management.startUp().finally(() => setLoaded(true));
  }, []);
  return loaded;
}

const noImport = () => null;

function NewBoard() {
  // The contributions never change while the page lives, so this hook is always the same one.
  const fileImport = (useShellContributions().useNewBoardImport ?? noImport)();
  const [creating, setCreating] = useState(false);
  const [name, setName] = useState("");
  const [optionsOpen, setOptionsOpen] = useState(false);
  const [pickerOpen, setPickerOpen] = useState(false);
  const busy = useRef(false);

  const cancel = () => {
    setCreating(false);
    setName("");
  };
  const submit = async () => {
    if (busy.current) return;
    const trimmed = name.trim();
    if (trimmed === "") return cancel();
    const problem = boardNameProblem(trimmed);
    if (problem) {
      notifications.error("Invalid board name", problem);
      return;
    }
    busy.current = true;
    let boardId: string;
    try {
      boardId = (await management.createNewBoard(trimmed)).id;
    } catch (error) {
      log.error("Failed to create board:", error);
      notifications.error("Failed to create board", "Please try again.");
      return;
    } finally {
      busy.current = false;
    }
    // The board exists, so the field is done with. Close it before the board
    // opens: a field the user opened again meanwhile for the next board must
    // not be closed by this one's opening. The opening tells its own failure.
    cancel();
    await management.loadBoardData(boardId);
  };

  return (
    <div className="px-2 pb-2">
      <div className="flex items-center gap-1">
        <Button variant="ghost" size="sm" className="flex-1 justify-start" data-testid="new-board" onClick={() => { setCreating(true); setName(""); }}>
          + New Board
        </Button>
        <Button variant="ghost" size="icon" aria-label="More new board options" aria-expanded={optionsOpen} onClick={() => setOptionsOpen((o) => !o)}>
          <ChevronDown size={14} aria-hidden="true" />
        </Button>
      </div>
      {optionsOpen && (
        <div role="menu" className="mt-1 flex flex-col rounded-md border border-border-light bg-surface p-1 text-sm">
          <button type="button" role="menuitem" className="rounded px-2 py-1 text-left hover:bg-surface-hover" onClick={() => { setOptionsOpen(false); setPickerOpen(true); }}>
            From Template
          </button>
          {fileImport && (
            <button type="button" role="menuitem" className="rounded px-2 py-1 text-left hover:bg-surface-hover" onClick={() => { setOptionsOpen(false); fileImport.open(); }}>
              {fileImport.label}
            </button>
          )}
        </div>
      )}
      <TemplatePicker open={pickerOpen} onOpenChange={setPickerOpen} />
      {fileImport?.dialog}
      {creating && (
        <input
          autoFocus
          aria-label="New board name"
          placeholder="Board name..."
          data-testid="new-board-name"
          className="mt-1 w-full rounded-md border border-border-light bg-canvas px-2 py-1 text-sm"
          value={name}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") void submit();
            else if (e.key === "Escape") cancel();
          }}
          onBlur={() => {
            if (!busy.current) cancel();
          }}
        />
      )}
    </div>
  );
}

interface RowProps {
  row: BoardTreeRow;
  active: boolean;
  loading: boolean;
  dropHint: DropZone | null;
  onOpen(): void;
  drag: {
    onDragStart(e: DragEvent<HTMLDivElement>): void;
    onDragEnd(e: DragEvent<HTMLDivElement>): void;
    onDragOver(e: DragEvent<HTMLDivElement>): void;
    onDragLeave(): void;
    onDrop(e: DragEvent<HTMLDivElement>): void;
  };
}

function BoardRow({ row, active, loading, dropHint, onOpen, drag }: RowProps) {
  const { board } = row;
  const [menuOpen, setMenuOpen] = useState(false);
  const [renaming, setRenaming] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [draft, setDraft] = useState(board.name);
  const [typed, setTyped] = useState("");
  const optionsButton = useRef<HTMLButtonElement>(null);
  const busy = renaming || deleting;
  const isHome = useGlobalSettings((s) => s.homeBoardId === board.id);

  const commitRename = async () => {
    const result = classifyBoardRename(draft, board.name);
    if (result.kind === "invalid") {
      notifications.error("Invalid board name", result.message);
      return;
    }
    if (result.kind !== "commit") return setRenaming(false);
    try {
      await management.renameBoard(board.id, result.name);
      setRenaming(false);
    } catch (error) {
      log.error("Failed to rename board:", error);
      notifications.error("Failed to rename board", "Please try again.");
    }
  };

  const confirmDelete = async () => {
    if (typed !== board.name) return;
    try {
      await management.deleteBoardById(board.id);
      setDeleting(false);
    } catch (error) {
      log.error("Failed to delete board:", error);
      notifications.error("Failed to delete board", "Please try again.");
    }
  };

  const prompt = `Type "${board.name}" to confirm deletion`;
  return (
    <li>
      <div
        role="treeitem"
        tabIndex={0}
        data-testid="board-row"
        data-board-id={board.id}
        data-depth={row.depth}
        draggable={!busy}
        className={joinClassNames(
          "group flex items-center gap-1 rounded-md py-1 pr-1 text-sm",
          active ? "bg-surface-hover font-medium" : "hover:bg-surface-hover",
          loading && "cursor-wait opacity-60",
          dropHint === "above" && "border-t-2 border-accent",
          dropHint === "below" && "border-b-2 border-accent",
          dropHint === "center" && "ring-2 ring-accent",
        )}
        style={{ paddingLeft: 4 + row.depth * 24 }}
        onClick={() => !busy && onOpen()}
        onKeyDown={(e: KeyboardEvent) => {
          if (busy || e.target !== e.currentTarget) return;
          if (e.key === "Enter" || e.key === " ") {
            e.preventDefault();
            onOpen();
          }
        }}
        {...drag}
      >
        {row.hasChildren ? (
          <button
            type="button"
            className="flex h-5 w-5 shrink-0 items-center justify-center"
            aria-label={`${board.isCollapsed ? "Expand" : "Collapse"} ${board.name}`}
            data-testid="board-collapse"
            onClick={(e) => {
              e.stopPropagation();
              void toggleCollapse(board.id);
            }}
          >
            {board.isCollapsed ? <ChevronRight size={14} aria-hidden="true" /> : <ChevronDown size={14} aria-hidden="true" />}
          </button>
        ) : (
          <span className="h-5 w-5 shrink-0" />
        )}
        {renaming ? (
          <input
            autoFocus
            aria-label="Board name"
            data-testid="board-rename-input"
            className="min-w-0 flex-1 rounded border border-border-light bg-canvas px-1 text-sm"
            value={draft}
            onFocus={(e) => e.target.select()}
            onClick={(e) => e.stopPropagation()}
            onChange={(e) => setDraft(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") void commitRename();
              else if (e.key === "Escape") setRenaming(false);
            }}
            onBlur={() => void commitRename()}
          />
        ) : (
          <>
            {isHome && <House size={12} aria-label="Home board" role="img" className="shrink-0 text-text-tertiary" />}
            <button type="button" className="min-w-0 flex-1 truncate text-left" aria-label={`Select board ${board.name}`} aria-current={active ? "page" : undefined} title={board.name}>
              {board.name}
            </button>
          </>
        )}
        {loading ? (
          <span aria-label="Loading board..." className="h-4 w-4 animate-spin rounded-full border-2 border-text-tertiary border-t-transparent" />
        ) : (
          <button
            ref={optionsButton}
            type="button"
            aria-label="Board options"
            data-testid="board-options"
            className="flex h-5 w-5 shrink-0 items-center justify-center opacity-60 hover:opacity-100"
            onClick={(e) => {
              e.stopPropagation();
              setMenuOpen((open) => !open);
            }}
          >
            <MoreHorizontal size={14} aria-hidden="true" />
          </button>
        )}
      </div>
      {menuOpen && (
        <div role="menu" className="mb-1 ml-8 flex flex-col rounded-md border border-border-light bg-surface p-1 text-sm">
          <button
            type="button"
            role="menuitem"
            disabled={isHome}
            data-testid="board-set-home"
            className="flex items-center gap-1 rounded px-2 py-1 text-left hover:bg-surface-hover disabled:opacity-60"
            onClick={() => {
              setMenuOpen(false);
              globalSettings().getState().setHomeBoardId(board.id);
              notifications.success("Home Board Set", "This board is now your home board.");
            }}
          >
            {isHome ? (
              <>
                <Check size={12} aria-hidden="true" /> Home Board
              </>
            ) : (
              "Set as Home"
            )}
          </button>
          <TemplateActions board={board} onDone={() => setMenuOpen(false)} />
          <button type="button" role="menuitem" className="rounded px-2 py-1 text-left hover:bg-surface-hover" onClick={() => { setMenuOpen(false); setDraft(board.name); setRenaming(true); }}>
            Rename
          </button>
          <button type="button" role="menuitem" className="rounded px-2 py-1 text-left text-danger hover:bg-surface-hover" onClick={() => { setMenuOpen(false); setTyped(""); setDeleting(true); }}>
            Delete
          </button>
        </div>
      )}
      {deleting && (
        <div className="mb-1 ml-8 flex flex-col gap-1 rounded-md border border-border-light bg-surface p-2 text-sm" data-testid="delete-confirm">
          <label htmlFor={`delete-${board.id}`}>{prompt}:</label>
          <input
            id={`delete-${board.id}`}
            autoFocus
            aria-label={prompt}
            placeholder={board.name}
            className="rounded border border-border-light bg-canvas px-1"
            value={typed}
            onChange={(e) => setTyped(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") void confirmDelete();
              else if (e.key === "Escape") {
                setDeleting(false);
                optionsButton.current?.focus();
              }
            }}
          />
          <div className="flex gap-1">
            <Button variant="destructive" size="sm" disabled={typed !== board.name} onClick={() => void confirmDelete()}>
              Delete
            </Button>
            <Button variant="ghost" size="sm" onClick={() => { setDeleting(false); optionsButton.current?.focus(); }}>
              Cancel
            </Button>
          </div>
        </div>
      )}
    </li>
  );
}

export function BoardSidebar({ variant }: { variant: "docked" | "drawer" }) {
  const list = useAppStore((s) => s.boards);
  const openId = useBoardStore((s) => s.currentBoard?.id ?? null);
  const setSidebarOpen = useAppStore((s) => s.setSidebarOpen);
  const loaded = useStartUp();
  const [loadingId, setLoadingId] = useState<string | null>(null);
  const [dragged, setDragged] = useState<string | null>(null);
  const [hint, setHint] = useState<{ id: string; zone: DropZone } | null>(null);
  const [endActive, setEndActive] = useState(false);
  useOpenLayer("modal", variant === "drawer");

  const tree = useMemo(() => buildBoardTree(list, viewer), [list]);
  const rows = useMemo(() => flattenBoardTree(tree), [tree]);

  const open = async (board: Board) => {
    setLoadingId(board.id);
    try {
      await management.loadBoardData(board.id);
      // The drawer covers the canvas: once the picked board shows, it goes.
      if (variant === "drawer" && boardStore.store.getState().currentBoard?.id === board.id) setSidebarOpen(false);
    } catch (error) {
      log.error("Failed to load board:", error);
    } finally {
      setLoadingId(null);
    }
  };

  const clearDrag = () => {
    setDragged(null);
    setHint(null);
    setEndActive(false);
  };

  const dragHandlers = (board: Board) => ({
    onDragStart(e: DragEvent<HTMLDivElement>) {
      setDragged(board.id);
      e.dataTransfer.effectAllowed = "move";
      e.dataTransfer.setData("text/plain", board.id);
      const target = e.currentTarget;
      requestAnimationFrame(() => (target.style.opacity = "0.5"));
    },
    onDragEnd(e: DragEvent<HTMLDivElement>) {
      e.currentTarget.style.opacity = "1";
      clearDrag();
    },
    onDragOver(e: DragEvent<HTMLDivElement>) {
      e.preventDefault();
      e.dataTransfer.dropEffect = "move";
      if (!dragged || dragged === board.id) return;
      const rect = e.currentTarget.getBoundingClientRect();
      setHint({ id: board.id, zone: dropZoneFor(e.clientY, rect.top, rect.height) });
    },
    onDragLeave() {
      setHint((current) => (current?.id === board.id ? null : current));
    },
    onDrop(e: DragEvent<HTMLDivElement>) {
      e.preventDefault();
      const source = dragged;
      const rect = e.currentTarget.getBoundingClientRect();
      const zone = dropZoneFor(e.clientY, rect.top, rect.height);
      clearDrag();
      if (!source || source === board.id) return;
      if (zone === "center") void nestBoard(source, board.id);
      else {
        const move = planDropMove(tree, source, board.id, zone, viewer);
        if (move) void moveBoard(move);
      }
    },
  });

  return (
    <SidebarFrame variant={variant} header={<SidebarHeader />} footer={<SidebarFooter />}>
      <NewBoard />
      <div className="min-h-0 flex-1 overflow-y-auto px-2 pb-4">
        {loaded && list.length === 0 && (
          <>
            <p className="px-2 text-sm text-text-tertiary">No boards yet. Create one to get started!</p>
            <SampleBoardOffer />
          </>
        )}
        <ul role="tree" className="m-0 list-none p-0" data-testid="board-tree">
          {rows.map((row) => (
            <BoardRow
              key={row.board.id}
              row={row}
              active={row.board.id === openId}
              loading={row.board.id === loadingId}
              dropHint={hint?.id === row.board.id ? hint.zone : null}
              onOpen={() => void open(row.board)}
              drag={dragHandlers(row.board)}
            />
          ))}
        </ul>
        {list.length > 0 && (
          <div
            data-testid="board-tree-end"
            role="region"
            aria-label="Drop board here to move to end of list"
            className={joinClassNames(
              "mt-1 flex min-h-[60px] items-center justify-center rounded-md border border-dashed text-center text-xs text-text-tertiary",
              endActive ? "border-primary" : "border-border-light",
            )}
            onDragEnter={(e) => {
              e.preventDefault();
              if (dragged) {
                setEndActive(true);
                setHint(null);
              }
            }}
            onDragOver={(e) => {
              e.preventDefault();
              e.dataTransfer.dropEffect = "move";
              if (dragged) setEndActive(true);
            }}
            onDragLeave={(e) => {
              if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setEndActive(false);
            }}
            onDrop={(e) => {
              e.preventDefault();
              const source = dragged;
              clearDrag();
              if (!source) return;
              const move = planDropToEnd(tree, source, viewer);
              if (move) void moveBoard(move);
            }}
          >
            {dragged ? "Drop board here to move to end of list" : ""}
          </div>
        )}
        <SharedWithMe />
      </div>
    </SidebarFrame>
  );
}
