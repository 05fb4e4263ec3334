// The board page: the canvas of the open board with its board-level states
// (loading, an empty board, files dragged over it). A failed opening is told
// by the board management's toast; the board that stays open shows as it was.
import { useEffect, useRef } from "react";
import { Image as ImageIcon } from "lucide-react";
import { BoardCanvas, type BoardCanvasHandle } from "@/canvas/BoardCanvas";
import { Button } from "@/app/design/Button";
import { useAppStore } from "@/app/store/appStore";
import { useGlobalSettings } from "@/app/settings/globalSettings";
import { boardStore, useBoardStore } from "../store/boardStore";
import { mergeCanvasProps, type BoardPageExtension, type BoardPageFileImport } from "./extensions";
import type { ElementRendererOverrides } from "@/canvas/render/elementRenderers";
import { useAdapters } from "@/app/platform/AdapterProvider";
import { setCanvasFit } from "./openBoard";
import { boards } from "../runtime";
import { registerBeforeWindowClose } from "@/app/hooks/beforeWindowClose";

export interface BoardPageProps {
  /** The editing features, in order (see extensions.ts); the list stays the same while the page is mounted. */
  extensions: readonly BoardPageExtension[];
  fileImport: BoardPageFileImport;
  renderers?: ElementRendererOverrides;
}

export function BoardPage({ extensions, fileImport, renderers }: BoardPageProps) {
  const board = useBoardStore((s) => s.currentBoard);
  const isLoading = useBoardStore((s) => s.isLoading);
  const empty = useBoardStore((s) => s.elements.length === 0);
  const theme = useAppStore((s) => s.theme);
  const wheelMode = useGlobalSettings((s) => s.wheelMode);
  const canvasBackground = useGlobalSettings((s) => s.canvasBackground[theme]);
  const extensionProps = mergeCanvasProps(extensions.map((e) => e.useCanvasProps?.() ?? {}));
  const handle = useRef<BoardCanvasHandle>(null);
  const container = useRef<HTMLElement>(null);
  const pageDrop = fileImport.usePageImport(() => container.current);
  const readOnly = useBoardStore((s) => s.readOnly);
  const { dialog } = useAdapters();

  useEffect(() => {
    const canvas = handle.current;
    // The same fit as the footer's, clear of the toolbar.
    setCanvasFit(canvas ? () => boardStore.actions.resetViewport() : null);
    return () => setCanvasFit(null);
  });

  // Hidden or going away (window closed, page reloaded): what is typed and
  // the board's view are saved first.
  useEffect(() => {
    const save = () => boards.saveBeforeLeaving().catch(() => undefined); // a refused save is reported by the autosave
    const leave = () => void save();
    const onVisibility = () => {
      if (document.visibilityState === "hidden") leave();
    };
    document.addEventListener("visibilitychange", onVisibility);
    window.addEventListener("pagehide", leave);
    const releaseClose = registerBeforeWindowClose(save);
    return () => {
      releaseClose();
      document.removeEventListener("visibilitychange", onVisibility);
      window.removeEventListener("pagehide", leave);
    };
  }, []);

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
    <main ref={container} data-testid="canvas-slot" data-board-id={board?.id ?? ""} className="relative flex min-h-0 flex-1 bg-canvas" {...pageDrop.handlers}>
      {board ? (
        <div className="absolute inset-0">
          <BoardCanvas ref={handle} theme={theme} wheelMode={wheelMode} canvasBackground={canvasBackground} renderers={renderers} {...extensionProps} document={boardStore.document}>
            {extensions.map(({ id, Overlay }) => (Overlay ? <Overlay key={id} canvas={() => handle.current} filesOver={pageDrop.filesOver} /> : null))}
          </BoardCanvas>
        </div>
      ) : (
        <p className="m-auto text-sm text-text-tertiary">{isLoading ? "Loading board..." : "No board is open"}</p>
      )}
      {board && empty && !isLoading && <EmptyBoardPrompt readOnly={readOnly} onChooseFiles={() => fileImport.chooseFiles(dialog)} />}
      {board && pageDrop.filesOver && (
        <div data-testid="drop-overlay" className="pointer-events-none absolute inset-2 z-20 flex items-center justify-center rounded-lg border-2 border-dashed border-primary bg-canvas/70">
          <p className="text-base font-medium text-text-primary">Drop images here</p>
        </div>
      )}
    </main>
  );
}

const isMac = () => typeof navigator !== "undefined" && /mac/i.test(navigator.platform || navigator.userAgent);
const isCoarsePointer = () => typeof matchMedia !== "undefined" && matchMedia("(pointer: coarse)").matches;

/** Shown over an open board without elements; lets the pointer through except on its button. */
function EmptyBoardPrompt({ readOnly, onChooseFiles }: { readOnly: boolean; onChooseFiles: () => void }) {
  let line = "Drop images here, or paste with Ctrl+V.";
  if (readOnly) line = "You have view-only access to this board.";
  else if (isCoarsePointer()) line = "Use the Image button in the toolbar.";
  else if (isMac()) line = "Drop images here, or paste with Cmd+V.";
  return (
    <div data-testid="empty-board" className="pointer-events-none absolute inset-0 flex items-center justify-center bg-canvas/80">
      <div className="flex flex-col items-center gap-2 text-center">
        <span className="flex h-10 w-10 items-center justify-center rounded-full bg-surface-secondary text-text-tertiary opacity-60">
          <ImageIcon size={18} aria-hidden="true" />
        </span>
        <p className="text-sm font-medium text-text-primary">Nothing on this board yet</p>
        <p className="text-xs text-text-tertiary">{line}</p>
        {!readOnly && (
          <Button variant="secondary" size="sm" className="pointer-events-auto mt-1" data-testid="empty-board-choose-files" onClick={onChooseFiles}>
            Choose files
          </Button>
        )}
      </div>
    </div>
  );
}
