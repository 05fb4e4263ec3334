// The open board's image import: the uploader over the image store, wired to
// the board store and the settings; the drop of files on the window (the
// shell's drag-and-drop events, and page drops of files on the test host);
// the file dialog from a double-click on an empty spot; the upload
// placeholders on the canvas. Dropped PureRef boards go to the PureRef import.
import { useEffect, useState, type DragEvent } from "react";
import { useAdapters } from "@/app/platform/AdapterProvider";
import type { DialogAdapter } from "@/app/platform/adapters/types";
import { notifications } from "@/app/notifications/notifications";
import { globalSettings } from "@/app/settings/globalSettings";
import { getBasePosition, getCreationPosition, type PointerState } from "@/elements/create";
import { screenToCanvas } from "@/canvas/geometry/viewport";
import { runSilently } from "@/features/history/scopes";
import { installImageImport } from "@/images/import";
import type { ImportContext } from "@/images/import/importPaths";
import { createImageBackend } from "@/images/import/imageBackend";
import { createImageUploader, sizingViewportOf } from "@/images/import/uploader";
import { importDroppedFiles, importDroppedPageFiles, pickAndImportImages } from "@/images/import/session";
import { boardStore, useBoardStore } from "@/boards/store/boardStore";
import type { BoardPageExtension, BoardPageFileImport } from "@/boards/page/extensions";
import { usePureRefImport } from "./usePureRefImport";

let pointer: PointerState = { over: false, x: 0, y: 0 };

/** The open board's view with the canvas size, as new pictures are sized for it. */
function boardView() {
  const { viewport, canvasSize } = boardStore.store.getState();
  return { ...viewport, canvasWidth: canvasSize.width, canvasHeight: canvasSize.height };
}

function boardImportContext(
  uploadImage: ImportContext["uploadImage"],
  readFile: ImportContext["readFile"],
  importPureRef: ImportContext["importPureRef"],
): ImportContext {
  const state = () => boardStore.store.getState();
  return {
    uploadImage,
    notifications,
    readOnly: () => state().readOnly,
    readFile,
    viewport: () => state().viewport,
    sizingViewport: () => sizingViewportOf(boardView()),
    creationPosition: () => getCreationPosition(getBasePosition(pointer, state().viewport)),
    batchFit: {
      snapshot: () => ({ elementCount: state().elements.length, boardId: state().currentBoard?.id ?? null, viewport: { ...state().viewport } }),
      fit: () => boardStore.actions.resetViewport(),
    },
    windowSize: () => ({ width: window.innerWidth, height: window.innerHeight }),
    ...(importPureRef ? { importPureRef } : {}),
  };
}

/** Builds the uploader for the board page's lifetime and installs the import context. */
export function useBoardImageImport(importPureRef?: ImportContext["importPureRef"]): void {
  const { imageStorage, file } = useAdapters();
  useEffect(() => {
    const uploader = createImageUploader({
      backend: createImageBackend(imageStorage),
      store: {
        addElement: (element) => boardStore.actions.addElement(element),
        updateElementInBackground: (id, changes) => runSilently(() => boardStore.actions.updateElement(id, changes)),
        getElements: () => boardStore.store.getState().elements,
        addUploadingImage: (id, placeholder) => boardStore.actions.addUploadingImage(id, placeholder),
        removeUploadingImage: (id) => boardStore.actions.removeUploadingImage(id),
        getViewport: boardView,
        getBoardId: () => boardStore.store.getState().currentBoard?.id ?? null,
      },
      notifications,
      getSaveHints: () => {
        const format = globalSettings().getState().imageFormat;
        return { imageFormat: format, backgroundConversion: format === "webp" };
      },
      getInitialImageSize: () => globalSettings().getState().initialImageSize,
    });
    const release = installImageImport(boardImportContext(uploader.uploadImage, (path) => file.readFile(path), importPureRef));
    return () => {
      release();
      uploader.dispose();
    };
  }, [imageStorage, file, importPureRef]);
}

/** Follows the shell's drag-and-drop events: whether files are over the window, and the drop itself. */
export function useWindowFileDrop(): boolean {
  const { dragDrop } = useAdapters();
  const [over, setOver] = useState(false);
  useEffect(
    () =>
      dragDrop.subscribe((event) => {
        setOver(event.type === "enter" || event.type === "over");
        if (event.type === "drop") void importDroppedFiles(event.paths, event.position);
      }),
    [dragDrop],
  );
  return over;
}

const carriesFiles = (e: DragEvent) => Array.from(e.dataTransfer?.types ?? []).includes("Files");

/**
 * Page drops of files, where no shell window reports dropped paths (the
 * loopback test host in a browser). The desktop window delivers its drops
 * through the shell's events instead.
 */
export function usePageFileDrop(container: () => HTMLElement | null) {
  const [over, setOver] = useState(false);
  if (typeof location !== "undefined" && location.protocol === "plixta:") return { over: false, handlers: {} };
  return {
    over,
    handlers: {
      onDragOver: (e: DragEvent) => {
        if (!carriesFiles(e)) return;
        e.preventDefault();
        if (!over) setOver(true);
      },
      onDragLeave: (e: DragEvent) => {
        if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setOver(false);
      },
      onDrop: (e: DragEvent) => {
        if (!carriesFiles(e)) return;
        e.preventDefault();
        setOver(false);
        const rect = container()?.getBoundingClientRect() ?? null;
        const point = screenToCanvas(e.clientX, e.clientY, rect, boardStore.store.getState().viewport);
        void importDroppedPageFiles(Array.from(e.dataTransfer.files), point);
      },
    },
  };
}

export function openImagePicker(dialog: DialogAdapter, point?: { x: number; y: number }): Promise<void> {
  return pickAndImportImages({ open: (options) => dialog.openFiles(options) }, point);
}

// The canvas reports the pointer for the staggered creation point; a
// double-click on an empty spot opens the file dialog for that point.
function useImageImportCanvasProps() {
  const { dialog } = useAdapters();
  const uploadingImages = useBoardStore((s) => s.uploadingImages);
  return {
    uploadingImages,
    onMousePosition: (x: number, y: number, isOver: boolean) => {
      pointer = { over: isOver, x, y };
    },
    onDoubleClick: (world: { x: number; y: number }, element: unknown) => {
      if (element !== null || boardStore.store.getState().readOnly) return;
      void openImagePicker(dialog, world);
    },
  };
}

export const imageImportExtension: BoardPageExtension = { id: "image-import", useCanvasProps: useImageImportCanvasProps };

/** The board page's file import: the uploader, window and page drops, and the empty board's "Choose files". */
export const boardFileImport: BoardPageFileImport = {
  usePageImport(container) {
    // Dropped ".pur" files become new boards, opened once imported.
    useBoardImageImport(usePureRefImport().importFile);
    const windowDragOver = useWindowFileDrop();
    const pageDrop = usePageFileDrop(container);
    return { filesOver: windowDragOver || pageDrop.over, handlers: pageDrop.handlers };
  },
  chooseFiles: (dialog) => void openImagePicker(dialog),
};
