// How the editing features (columns, connectors, editors, menus, clipboard…)
// plug into the board page without editing it. A feature registers one
// extension when its module loads; the page merges them all, in registration
// order, into the props of its `BoardCanvas` and renders their overlays over
// the canvas.
//
// Merging: `tools` are concatenated; callbacks (`on…`) are all called in
// order; `overlayState` results are merged; `renderContextMenu` and the other
// single-valued props are taken from the last extension that gives them.
// `useCanvasProps` is a React hook run on every render of the page, so an
// extension can read its own stores; extensions must therefore be registered
// at module load, never later, to keep the hook order fixed.
import type { ComponentType } from "react";
import type { BoardCanvasHandle, BoardCanvasProps } from "@/canvas/BoardCanvas";
import type { OverlayState } from "@/canvas/render/frame";

export type ExtensionCanvasProps = Partial<Omit<BoardCanvasProps, "document" | "children" | "className">>;

export interface BoardPageOverlayProps {
  /** The canvas of the open board (null until mounted). */
  canvas: () => BoardCanvasHandle | null;
}

export interface BoardPageExtension {
  id: string;
  useCanvasProps?: () => ExtensionCanvasProps;
  /** DOM placed over the canvas while a board is open (editors, menus, notices). */
  Overlay?: ComponentType<BoardPageOverlayProps>;
}

const extensions: BoardPageExtension[] = [];
const loaders: Array<() => Promise<unknown>> = [];

/** A feature whose module arrives later registers its loader; the board page waits for every loader first. */
export function registerBoardPageExtensionLoader(load: () => Promise<unknown>): void {
  loaders.push(load);
}

export function loadBoardPageExtensions(): Promise<void> {
  return Promise.all(loaders.map((load) => load())).then(() => undefined);
}
let version = 0;

export function registerBoardPageExtension(extension: BoardPageExtension): void {
  const index = extensions.findIndex((e) => e.id === extension.id);
  if (index >= 0) extensions[index] = extension;
  else extensions.push(extension);
  version += 1;
}

export function boardPageExtensions(): readonly BoardPageExtension[] {
  return extensions;
}

export function boardPageExtensionsVersion(): number {
  return version;
}

type Callback = (...args: never[]) => unknown;
type Tool = NonNullable<BoardCanvasProps["tools"]>[number];

// The canvas re-registers its tools when the array changes, so the same tools
// must come back as the same array.
let lastTools: readonly Tool[] = [];
function sameTools(next: Tool[]): readonly Tool[] {
  if (next.length === lastTools.length && next.every((t, i) => t === lastTools[i])) return lastTools;
  lastTools = next;
  return next;
}

/** Merges the canvas props of several extensions by the rules above. */
export function mergeCanvasProps(parts: readonly ExtensionCanvasProps[]): ExtensionCanvasProps {
  const merged: Record<string, unknown> = {};
  const callbacks = new Map<string, Callback[]>();
  const tools: Tool[] = [];
  const overlayStates: Array<() => Partial<OverlayState>> = [];
  for (const part of parts) {
    for (const [key, value] of Object.entries(part)) {
      if (value === undefined) continue;
      if (key === "tools") tools.push(...(value as BoardCanvasProps["tools"] & object));
      else if (key === "overlayState") overlayStates.push(value as () => Partial<OverlayState>);
      else if (/^on[A-Z]/.test(key) && typeof value === "function") {
        const list = callbacks.get(key) ?? [];
        list.push(value as Callback);
        callbacks.set(key, list);
      } else merged[key] = value;
    }
  }
  if (tools.length) merged.tools = sameTools(tools);
  if (overlayStates.length) merged.overlayState = () => Object.assign({}, ...overlayStates.map((f) => f()));
  for (const [key, list] of callbacks) {
    merged[key] = list.length === 1 ? list[0] : (...args: never[]) => list.forEach((f) => f(...args));
  }
  return merged as ExtensionCanvasProps;
}
