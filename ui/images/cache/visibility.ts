/**
 * Which pictures a board view needs: the image elements near the view (40
 * screen pixels of margin), and whether an element needs its full picture
 * rather than its 384 px thumbnail (selected, or drawn larger than 1.75 times
 * the thumbnail side in device pixels).
 */
import type { CanvasElement } from "@/elements/schema";
import { sceneIndexFor } from "@/canvas/geometry/sceneIndex";

export const FULL_IMAGE_THRESHOLD_PX = 672;
const VIEW_MARGIN_PX = 40;

export function shouldLoadFullImage(element: CanvasElement, zoom: number, selectedIds: ReadonlySet<string> | readonly string[], pixelRatio: number): boolean {
  const selected = selectedIds instanceof Set ? selectedIds.has(element.id) : (selectedIds as readonly string[]).includes(element.id);
  if (selected) return true;
  return Math.max(element.width, element.height) * zoom * pixelRatio > FULL_IMAGE_THRESHOLD_PX;
}

export interface ViewRect {
  zoom: number;
  panX: number;
  panY: number;
  canvasWidth: number;
  canvasHeight: number;
}

const sameMembers = (a: ReadonlySet<string>, b: ReadonlySet<string>) => a.size === b.size && [...a].every((id) => b.has(id));

/**
 * Ids of the image elements meeting the view, or undefined when the view's
 * size is unknown; `previous` is answered when the members did not change.
 */
export function visibleImageIds(elements: readonly CanvasElement[], view: ViewRect | null | undefined, previous?: ReadonlySet<string>): ReadonlySet<string> | undefined {
  if (!view || !(view.zoom > 0) || !(view.canvasWidth > 0) || !(view.canvasHeight > 0)) return undefined;
  const halfW = view.canvasWidth / 2 / view.zoom + VIEW_MARGIN_PX / view.zoom;
  const halfH = view.canvasHeight / 2 / view.zoom + VIEW_MARGIN_PX / view.zoom;
  const rect = { x: view.panX - halfW, y: view.panY - halfH, width: 2 * halfW, height: 2 * halfH };
  const index = sceneIndexFor(elements);
  const ids = new Set<string>();
  for (const el of index.spatial.query(rect)) {
    if (el.type !== "image") continue;
    const b = index.bounds.get(el);
    if (b && b.x <= rect.x + rect.width && rect.x <= b.x + b.width && b.y <= rect.y + rect.height && rect.y <= b.y + b.height) ids.add(el.id);
  }
  return previous && sameMembers(previous, ids) ? previous : ids;
}
