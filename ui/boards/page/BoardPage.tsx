// The board page: the canvas of the open board with its board-level states
// (loading, a failed opening, an empty board) and the back control.
import { useEffect, useRef, useSyncExternalStore } from "react";
import { ArrowLeft } from "lucide-react";
import { BoardCanvas, type BoardCanvasHandle } from "@/canvas/BoardCanvas";
import { Button } from "@/app/design/Button";
import { useAppStore } from "@/app/store/appStore";
import type { OpenBoardInfo } from "@/app/contributions";
import { boardStore, useBoardStore } from "../store/boardStore";
import { boards } from "../runtime";
import { boardPageExtensions, mergeCanvasProps } from "./extensions";

function useExtensionCanvasProps() {
  return mergeCanvasProps(boardPageExtensions().map((e) => e.useCanvasProps?.() ?? {}));
}

let canvasHandle: BoardCanvasHandle | null = null;

export function useOpenBoard(): OpenBoardInfo {
  const board = useBoardStore((s) => s.currentBoard);
  const hasElements = useBoardStore((s) => s.elements.length > 0);
  return { open: board !== null, id: board?.id, cloudId: board?.cloudId, hasElements, fitToContent: () => canvasHandle?.fitToContent() };
}

function useCanGoBack(): boolean {
  return useSyncExternalStore(
    (listener) => boards.history.store.subscribe(listener),
    () => boards.history.canGoBack(),
  );
}

export function BoardPage() {
  const board = useBoardStore((s) => s.currentBoard);
  const isLoading = useBoardStore((s) => s.isLoading);
  const error = useBoardStore((s) => s.error);
  const empty = useBoardStore((s) => s.elements.length === 0);
  const theme = useAppStore((s) => s.theme);
  const canGoBack = useCanGoBack();
  const extensionProps = useExtensionCanvasProps();
  const handle = useRef<BoardCanvasHandle>(null);
  const container = useRef<HTMLElement>(null);

  useEffect(() => {
    canvasHandle = handle.current;
    return () => {
      canvasHandle = null;
    };
  });

  useEffect(() => {
    const node = container.current;
    if (!node || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(([entry]) => {
      if (entry) boardStore.actions.setCanvasSize(entry.contentRect.width, entry.contentRect.height);
    });
    observer.observe(node);
    return () => observer.disconnect();
  }, []);

  return (
    <main ref={container} data-testid="canvas-slot" data-board-id={board?.id ?? ""} className="relative flex min-h-0 flex-1 bg-canvas">
      {board ? (
        <div className="absolute inset-0">
          <BoardCanvas ref={handle} theme={theme} {...extensionProps} document={boardStore.document}>
            {boardPageExtensions().map(({ id, Overlay }) => (Overlay ? <Overlay key={id} canvas={() => handle.current} /> : null))}
          </BoardCanvas>
        </div>
      ) : (
        <p className="m-auto text-sm text-text-tertiary">{isLoading ? "Loading board..." : "No board is open"}</p>
      )}
      {board && (
        <div className="absolute left-3 top-3 z-10">
          <Button variant="ghost" size="icon" aria-label="Back" data-testid="board-back" disabled={!canGoBack} onClick={() => void boards.goBack()}>
            <ArrowLeft size={16} aria-hidden="true" />
          </Button>
        </div>
      )}
      {board && empty && !isLoading && (
        <p data-testid="empty-board" className="pointer-events-none absolute inset-x-0 top-1/2 text-center text-sm text-text-tertiary">
          This board is empty
        </p>
      )}
      {error && (
        <p role="alert" className="absolute inset-x-0 bottom-4 text-center text-sm text-danger">
          {error}
        </p>
      )}
    </main>
  );
}
