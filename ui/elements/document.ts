/**
 * The narrow interface the canvas needs from an open board: its elements,
 * viewport, grid, selection and the element operations. Every change the
 * canvas makes goes through these operations, so whatever implements them
 * (the board store, or `createMemoryBoardDocument` in tests and the canvas
 * test page) sees every edit and can save it.
 *
 * Element rules kept by every implementation:
 * - `setElements` checks every element; `addElement` checks and appends;
 *   `upsertElement` completes with load defaults, checks, replaces in place or appends.
 * - `updateElement(s)`: a patch of only finite x/y/width/height/rotation
 *   (no rotation for connectors) on a checked object merges without a check;
 *   anything else is completed and checked, and a failure leaves the list unchanged.
 *   A key set to undefined in a patch removes it.
 * - `deleteElements` removes, drops the ids from the selection and frees
 *   connector ends attached to removed elements at their last anchor position.
 */
import { createStore, type StoreApi } from "zustand/vanilla";
import {
  ElementValidationError,
  hasPassedCheck,
  parseElement,
  parseElements,
  rememberChecked,
  type CanvasElement,
  type ConnectorEndpoint,
} from "@/elements/schema";
import { reconstructElement } from "@/elements/reconstruct";
import { resolveEndpoint, lookupFor } from "@/elements/anchors";
import { createLogger } from "@/app/platform/logger";

const log = createLogger({ module: "boardStore" });

export interface Viewport {
  zoom: number;
  panX: number;
  panY: number;
}

export interface GridSettings {
  enabled: boolean;
  size: number;
}

export interface BoardHeader {
  id: string;
  name: string;
  settings?: {
    backgroundColor?: { light?: string; dark?: string };
    defaultNoteColor?: string;
    defaultTodoColor?: string;
  };
}

export type ElementPatch = { readonly [key: string]: unknown };

export interface BoardDocumentState {
  board: BoardHeader | null;
  elements: CanvasElement[];
  viewport: Viewport;
  grid: GridSettings;
  selectedIds: string[];
  readOnly: boolean;
}

export interface BoardDocument {
  getState(): BoardDocumentState;
  subscribe(listener: (state: BoardDocumentState, previous: BoardDocumentState) => void): () => void;
  setElements(elements: readonly unknown[]): void;
  addElement(element: CanvasElement): void;
  upsertElement(element: unknown): void;
  updateElement(id: string, patch: ElementPatch): void;
  updateElements(patches: ReadonlyMap<string, ElementPatch> | Record<string, ElementPatch>): void;
  deleteElements(ids: readonly string[]): void;
  selectElements(ids: readonly string[]): void;
  toggleSelection(id: string): void;
  deselectAll(): void;
  setViewport(viewport: Partial<Viewport>): void;
}

export const DEFAULT_VIEWPORT: Viewport = { zoom: 1, panX: 0, panY: 0 };

const GEOMETRY_KEYS = new Set(["x", "y", "width", "height", "rotation"]);

function isGeometryOnly(element: CanvasElement, patch: ElementPatch): boolean {
  for (const [key, value] of Object.entries(patch)) {
    if (!GEOMETRY_KEYS.has(key)) return false;
    if (key === "rotation" && element.type === "connector") return false;
    if (typeof value !== "number" || !Number.isFinite(value)) return false;
  }
  return true;
}

/** Applies one patch by the element rules; throws and changes nothing on failure. */
export function applyElementPatch(element: CanvasElement, patch: ElementPatch): CanvasElement {
  if (hasPassedCheck(element) && isGeometryOnly(element, patch)) {
    return rememberChecked({ ...element, ...patch } as CanvasElement);
  }
  const merged: Record<string, unknown> = { ...element, ...patch };
  for (const [key, value] of Object.entries(patch)) if (value === undefined) delete merged[key];
  if (merged.locked === null) delete merged.locked;
  return checked(() => parseElement(reconstructElement(merged)));
}

/** Runs an element check; a validation failure is logged once and thrown on unchanged. */
export function checked<T>(fn: () => T): T {
  try {
    return fn();
  } catch (error) {
    if (error instanceof ElementValidationError) log.error("Element validation failed:", error.message);
    throw error;
  }
}

/** Frees connector ends attached to removed elements at their last anchor position. */
export function detachConnectors(before: readonly CanvasElement[], after: CanvasElement[], removed: ReadonlySet<string>): CanvasElement[] {
  const lookup = lookupFor(before);
  return after.map((el) => {
    if (el.type !== "connector") return el;
    const free = (endpoint: ConnectorEndpoint, fallback: { x: number; y: number }): ConnectorEndpoint | null => {
      if (endpoint.kind !== "attached" || !removed.has(endpoint.elementId)) return null;
      const p = resolveEndpoint(endpoint, lookup) ?? fallback;
      return { kind: "free", x: p.x, y: p.y };
    };
    const start = free(el.startEndpoint, { x: el.x, y: el.y });
    const end = free(el.endEndpoint, { x: el.x + el.width, y: el.y + el.height });
    if (!start && !end) return el;
    return parseElement({ ...el, startEndpoint: start ?? el.startEndpoint, endEndpoint: end ?? el.endEndpoint });
  });
}

export interface MemoryDocumentOptions {
  board?: BoardHeader | null;
  elements?: readonly unknown[];
  viewport?: Viewport;
  grid?: GridSettings;
  readOnly?: boolean;
}

/** An in-memory board document with the element rules above. */
export function createMemoryBoardDocument(options: MemoryDocumentOptions = {}): BoardDocument & { store: StoreApi<BoardDocumentState> } {
  const store = createStore<BoardDocumentState>(() => ({
    board: options.board ?? null,
    elements: parseElements(options.elements ?? []),
    viewport: options.viewport ?? DEFAULT_VIEWPORT,
    grid: options.grid ?? { enabled: false, size: 20 },
    selectedIds: [],
    readOnly: options.readOnly ?? false,
  }));
  const get = store.getState;
  const setList = (elements: CanvasElement[]) => store.setState({ elements });

  return {
    store,
    getState: get,
    subscribe: (listener) => store.subscribe(listener),
    setElements: (elements) => setList(checked(() => parseElements(elements))),
    addElement: (element) => setList([...get().elements, checked(() => parseElement(element))]),
    upsertElement: (element) => {
      const next = checked(() => parseElement(reconstructElement(element)));
      const list = get().elements;
      const index = list.findIndex((el) => el.id === next.id);
      setList(index < 0 ? [...list, next] : list.map((el, i) => (i === index ? next : el)));
    },
    updateElement: (id, patch) => {
      const list = get().elements;
      const index = list.findIndex((el) => el.id === id);
      if (index < 0) return;
      const next = applyElementPatch(list[index]!, patch);
      setList(list.map((el, i) => (i === index ? next : el)));
    },
    updateElements: (patches) => {
      const map = patches instanceof Map ? patches : new Map(Object.entries(patches));
      if (map.size === 0) return;
      const list = get().elements;
      const next = list.map((el) => {
        const patch = map.get(el.id);
        return patch ? applyElementPatch(el, patch) : el;
      });
      setList(next);
    },
    deleteElements: (ids) => {
      const removed = new Set(ids);
      const before = get().elements;
      const kept = before.filter((el) => !removed.has(el.id));
      const elements = kept.length === before.length ? before : detachConnectors(before, kept, removed);
      store.setState({ elements, selectedIds: get().selectedIds.filter((id) => !removed.has(id)) });
    },
    selectElements: (ids) => store.setState({ selectedIds: [...new Set(ids)] }),
    toggleSelection: (id) => {
      const current = get().selectedIds;
      store.setState({ selectedIds: current.includes(id) ? current.filter((s) => s !== id) : [...current, id] });
    },
    deselectAll: () => {
      if (get().selectedIds.length) store.setState({ selectedIds: [] });
    },
    setViewport: (viewport) => store.setState({ viewport: { ...get().viewport, ...viewport } }),
  };
}
