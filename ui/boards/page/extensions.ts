// How the editing features (columns, connectors, editors, menus, clipboard…)
// plug into the board page without editing it. Each feature folder exports
// its extension as a plain value; the board page's root hands the page the
// list in order, and the page merges them into the props of its `BoardCanvas`
// and renders their overlays over the canvas.
//
// Merging: `tools` are concatenated; callbacks (`on…`) are all called in
// order; `overlayState` results are merged; `renderContextMenu` and the other
// single-valued props are taken from the last extension that gives them.
// `useCanvasProps` is a React hook run on every render of the page, so an
// extension can read its own stores; the list must not change while the page
// is mounted, to keep the hook order fixed.
import type { ComponentType, DOMAttributes } from "react";
import type { BoardCanvasHandle, BoardCanvasProps } from "@/canvas/BoardCanvas";
import type { OverlayState } from "@/canvas/render/frame";
import type { DialogAdapter } from "@/app/platform/adapters/types";

export type ExtensionCanvasProps = Partial<Omit<BoardCanvasProps, "document" | "children" | "className">>;

export interface BoardPageOverlayProps {
  /** The canvas of the open board (null until mounted). */
  canvas: () => BoardCanvasHandle | null;
  /** Whether files are being dragged over the window (the shell's drag or the page's own). */
  filesOver: boolean;
}

export interface BoardPageExtension {
  id: string;
  useCanvasProps?: () => ExtensionCanvasProps;
  /** DOM placed over the canvas while a board is open (editors, menus, notices). */
  Overlay?: ComponentType<BoardPageOverlayProps>;
}

/** Files brought to the board page: dropped on it, or chosen from the empty board's prompt. */
export interface BoardPageFileImport {
  /** A hook run on every render of the page: whether files are dragged over it, and the page's drop handlers. */
  usePageImport(container: () => HTMLElement | null): { filesOver: boolean; handlers: Partial<Pick<DOMAttributes<HTMLElement>, "onDragOver" | "onDragLeave" | "onDrop">> };
  chooseFiles(dialog: DialogAdapter): void;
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
