// The board store: the one in-memory copy of the open board (header, element
// list, viewport, selection, editing state) and the actions that change it.
// It is the canvas's board document, so every canvas edit lands here.
//
// Elements enter only through the element rules: their image sources pass the
// source policy (loaded before any board enters the store), then they are
// completed with their load defaults, cut to the text limits and
// shape-checked. An element that fails at load is left out of the list but
// kept, as read, in `droppedAtLoad`, so a later whole save writes it back
// instead of deleting it from the file.
import { createStore } from "zustand/vanilla";
import { useStore } from "zustand";
import type { Board, BoardData } from "@/app/records/board";
import { applyElementPatch, checked, detachConnectors, type BoardDocument, type BoardDocumentState, type ElementPatch, type GridSettings, type Viewport } from "@/elements/document";
import { parseElement, parseElements, type CanvasElement } from "@/elements/schema";
import { clampElementText, reconstructElement } from "@/elements/reconstruct";
import { fitToContent } from "@/canvas/geometry/viewport";
import type { SanitizeBudget } from "@/images/sources/dataSrcPolicy";
import { loadedSourcePolicy } from "@/images/sources/sourcePolicy";
import { createLogger } from "@/app/platform/logger";

// Elements left out of a board at load are the developer's concern only: the
// user sees the rest of the board, and the count stays in the page's console.
const loadLog = createLogger({ module: "boardStore", bridgeToCore: false });
const sourcePolicyLog = createLogger({ module: "dataSrcPolicy" });

export const MIN_ZOOM = 0.1;
export const MAX_ZOOM = 5;
export const ZOOM_STEP = 1.2;
export const MAX_PAN = 100_000;

export interface SharedBoardAccess {
  accessLevel: string;
  ownerEmail?: string | null;
}

export interface CanvasSize {
  width: number;
  height: number;
}

/** How far chrome floating over the canvas (the element toolbar) reaches in from its top and bottom edges, in pixels. */
export interface CanvasCover {
  top: number;
  bottom: number;
}

/** No chrome over the canvas. */
export const UNCOVERED: CanvasCover = { top: 0, bottom: 0 };

export interface BoardStoreState extends BoardDocumentState {
  currentBoard: Board | null;
  /** Raw elements of the open board that failed the element rules at load. */
  droppedAtLoad: readonly unknown[];
  boardLoadGeneration: number;
  canvasSize: CanvasSize;
  canvasCover: CanvasCover;
  boardViewports: ReadonlyMap<string, Viewport>;
  isLoading: boolean;
  error: string | null;
  sharedBoardAccess: SharedBoardAccess | null;
  canvasMode: "default" | "connector-drawing";
  /** Placeholders of the pictures being uploaded, by placeholder id. */
  uploadingImages: ReadonlyMap<string, UploadingImage>;
}

export interface UploadingImage {
  x: number;
  y: number;
  width: number;
  height: number;
}

const NO_UPLOADS: ReadonlyMap<string, UploadingImage> = new Map();

const DEFAULT_VIEWPORT: Viewport = { zoom: 1, panX: 0, panY: 0 };
const clampZoom = (zoom: number) => Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, zoom));
const clampPan = (pan: number) => Math.min(MAX_PAN, Math.max(-MAX_PAN, pan));

function initialState(): BoardStoreState {
  return {
    board: null,
    currentBoard: null,
    elements: [],
    droppedAtLoad: [],
    viewport: DEFAULT_VIEWPORT,
    grid: { enabled: false, size: 20 } satisfies GridSettings,
    selectedIds: [],
    readOnly: false,
    boardLoadGeneration: 0,
    canvasSize: { width: 800, height: 600 },
    canvasCover: UNCOVERED,
    boardViewports: new Map(),
    isLoading: false,
    error: null,
    sharedBoardAccess: null,
    canvasMode: "default",
    uploadingImages: NO_UPLOADS,
  };
}

const applyDataSrcPolicy = <T,>(element: T, budget?: SanitizeBudget): T => loadedSourcePolicy().applyDataSrcPolicy(element, budget);

const admit = (raw: unknown, budget?: SanitizeBudget): CanvasElement =>
  parseElement(clampElementText(reconstructElement(applyDataSrcPolicy(raw, budget))));

/**
 * Splits a board file's elements into the admitted ones and the raw ones that
 * failed. The whole load shares one sanitize budget for SVG data URLs.
 */
export function admitBoardElements(list: readonly unknown[]): { elements: CanvasElement[]; dropped: unknown[] } {
  const elements: CanvasElement[] = [];
  const dropped: unknown[] = [];
  const budget = loadedSourcePolicy().createSanitizeBudget();
  for (const raw of list) {
    try {
      elements.push(admit(raw, budget));
    } catch {
      dropped.push(raw);
    }
  }
  budget.report(sourcePolicyLog);
  if (dropped.length > 0) {
    const base = `loadBoard dropped ${dropped.length} invalid element(s) of ${list.length}. They failed schema validation and were not loaded. See #2256.`;
    if (dropped.length === list.length) {
      loadLog.error(`${base} Every element was dropped, so the board will render empty. That points at a schema or reconstruction defect rather than hostile input.`);
    } else {
      loadLog.warn(base);
    }
  }
  return { elements, dropped };
}

/**
 * The view that fits every element into the visible canvas (what the toolbar
 * leaves free) less a tenth of the canvas on each side, never zoomed above 1.
 */
function fitViewport(elements: readonly CanvasElement[], size: CanvasSize, cover: CanvasCover): Viewport | null {
  const marginX = size.width * 0.1;
  const marginY = size.height * 0.1;
  const insets = { top: marginY + cover.top, bottom: marginY + cover.bottom, left: marginX, right: marginX };
  const fitted = fitToContent(elements, size, { insets });
  return fitted && { ...fitted, zoom: clampZoom(fitted.zoom) };
}

export function createBoardStore() {
  const store = createStore<BoardStoreState>(() => initialState());
  const get = store.getState;
  const set = store.setState;
  const setList = (elements: CanvasElement[]) => set({ elements });

  const actions = {
    setCurrentBoard(board: Board | null) {
      set({ currentBoard: board, board });
    },
    setElements(list: readonly unknown[]) {
      setList(checked(() => parseElements(list)));
    },
    addElement(element: unknown) {
      setList([...get().elements, checked(() => parseElement(reconstructElement(applyDataSrcPolicy(element))))]);
    },
    upsertElement(element: unknown) {
      const next = checked(() => admit(element));
      const list = get().elements;
      const index = list.findIndex((el) => el.id === next.id);
      setList(index < 0 ? [...list, next] : list.map((el, i) => (i === index ? next : el)));
    },
    updateElement(id: string, patch: ElementPatch) {
      const list = get().elements;
      const index = list.findIndex((el) => el.id === id);
      if (index < 0) return;
      const next = applyElementPatch(list[index]!, applyDataSrcPolicy(patch));
      setList(list.map((el, i) => (i === index ? next : el)));
    },
    updateElements(patches: ReadonlyMap<string, ElementPatch> | Record<string, ElementPatch>) {
      const map = patches instanceof Map ? patches : new Map(Object.entries(patches));
      if (map.size === 0) return;
      setList(get().elements.map((el) => (map.has(el.id) ? applyElementPatch(el, applyDataSrcPolicy(map.get(el.id)!)) : el)));
    },
    deleteElement(id: string) {
      actions.deleteElements([id]);
    },
    deleteElements(ids: readonly string[]) {
      const removed = new Set(ids);
      const before = get().elements;
      const kept = before.filter((el) => !removed.has(el.id));
      const elements = kept.length === before.length ? before : detachConnectors(before, kept, removed);
      set({ elements, selectedIds: get().selectedIds.filter((id) => !removed.has(id)) });
    },
    selectElements(ids: readonly string[]) {
      set({ selectedIds: [...new Set(ids)] });
    },
    toggleSelection(id: string) {
      const current = get().selectedIds;
      set({ selectedIds: current.includes(id) ? current.filter((s) => s !== id) : [...current, id] });
    },
    deselectElement(id: string) {
      if (get().selectedIds.includes(id)) set({ selectedIds: get().selectedIds.filter((s) => s !== id) });
    },
    deselectAll() {
      if (get().selectedIds.length) set({ selectedIds: [] });
    },
    setViewport(viewport: Partial<Viewport>) {
      const next = { ...get().viewport, ...viewport };
      set({ viewport: { ...next, zoom: clampZoom(next.zoom) } });
    },
    setZoom(zoom: number) {
      actions.setViewport({ zoom });
    },
    setPan(x: number, y: number) {
      actions.setViewport({ panX: clampPan(x), panY: clampPan(y) });
    },
    resetToOrigin() {
      set({ viewport: DEFAULT_VIEWPORT });
    },
    setCanvasMode(canvasMode: BoardStoreState["canvasMode"]) {
      if (get().canvasMode !== canvasMode) set({ canvasMode });
    },
    toggleCanvasMode() {
      actions.setCanvasMode(get().canvasMode === "connector-drawing" ? "default" : "connector-drawing");
    },
    setCanvasSize(width: number, height: number) {
      set({ canvasSize: { width, height } });
    },
    setCanvasCover(cover: CanvasCover) {
      const now = get().canvasCover;
      if (now.top !== cover.top || now.bottom !== cover.bottom) set({ canvasCover: { top: cover.top, bottom: cover.bottom } });
    },
    zoomIn() {
      actions.setViewport({ zoom: get().viewport.zoom * ZOOM_STEP });
    },
    zoomOut() {
      actions.setViewport({ zoom: get().viewport.zoom / ZOOM_STEP });
    },
    getFitToContentViewport(): Viewport | null {
      return fitViewport(get().elements, get().canvasSize, get().canvasCover);
    },
    resetViewport() {
      set({ viewport: fitViewport(get().elements, get().canvasSize, get().canvasCover) ?? DEFAULT_VIEWPORT });
    },
    setGridEnabled(enabled: boolean) {
      if (get().grid.enabled !== enabled) set({ grid: { ...get().grid, enabled } });
    },
    setGridSize(size: number) {
      if (get().grid.size !== size) set({ grid: { ...get().grid, size } });
    },
    addUploadingImage(id: string, placeholder: UploadingImage) {
      set({ uploadingImages: new Map(get().uploadingImages).set(id, placeholder) });
    },
    removeUploadingImage(id: string) {
      if (!get().uploadingImages.has(id)) return;
      const next = new Map(get().uploadingImages);
      next.delete(id);
      set({ uploadingImages: next });
    },
    clearUploadingImages() {
      if (get().uploadingImages.size) set({ uploadingImages: NO_UPLOADS });
    },
    setSharedBoardAccess(access: SharedBoardAccess | null) {
      set({ sharedBoardAccess: access, readOnly: access !== null && access.accessLevel !== "edit" });
    },
    setLoading(isLoading: boolean) {
      set({ isLoading });
    },
    setError(error: string | null) {
      set({ error });
    },
    /** Replaces the open board; the viewport of the board left is kept for this run. */
    loadBoard(data: BoardData<unknown> & { elements: readonly unknown[] }) {
      const state = get();
      const viewports = new Map(state.boardViewports);
      if (state.currentBoard) viewports.set(state.currentBoard.id, state.viewport);
      const viewport = viewports.get(data.board.id) ?? data.viewport ?? DEFAULT_VIEWPORT;
      const { elements, dropped } = admitBoardElements(data.elements);
      set({
        currentBoard: data.board,
        board: data.board,
        elements,
        droppedAtLoad: dropped,
        viewport: { zoom: viewport.zoom, panX: viewport.panX, panY: viewport.panY },
        boardViewports: viewports,
        boardLoadGeneration: state.boardLoadGeneration + 1,
        selectedIds: [],
        error: null,
        sharedBoardAccess: null,
        readOnly: false,
        canvasMode: "default",
        uploadingImages: NO_UPLOADS,
      });
    },
    clearBoard() {
      set({
        currentBoard: null,
        board: null,
        elements: [],
        droppedAtLoad: [],
        boardLoadGeneration: get().boardLoadGeneration + 1,
        selectedIds: [],
        boardViewports: new Map(),
        viewport: DEFAULT_VIEWPORT,
        sharedBoardAccess: null,
        readOnly: false,
        canvasMode: "default",
        uploadingImages: NO_UPLOADS,
      });
    },
  };

  const document: BoardDocument = {
    getState: get,
    subscribe: (listener) => store.subscribe(listener),
    setElements: actions.setElements,
    addElement: actions.addElement,
    upsertElement: actions.upsertElement,
    updateElement: actions.updateElement,
    updateElements: actions.updateElements,
    deleteElements: actions.deleteElements,
    selectElements: actions.selectElements,
    toggleSelection: actions.toggleSelection,
    deselectAll: actions.deselectAll,
    setViewport: actions.setViewport,
  };

  return { store, actions, document, reset: () => set(initialState()) };
}

export type BoardStore = ReturnType<typeof createBoardStore>;

/** The window's one board store. */
export const boardStore = createBoardStore();

export function useBoardStore<T>(selector: (state: BoardStoreState) => T): T {
  return useStore(boardStore.store, selector);
}
