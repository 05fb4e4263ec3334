/**
 * Building pasted elements from their copies: new ids, moved by the paste
 * offset, stacked above everything on the board, with the references between
 * pasted elements pointing at the new copies.
 *
 * - A connector end attached to a pasted element stays attached to its copy;
 *   one attached to anything else becomes a free end where that element's
 *   anchor is on the present board, moved by the offset ((dx, dy) when the
 *   anchor cannot be resolved). Free ends and the control point move by the
 *   offset; the connector's box is not recomputed.
 * - A pasted column keeps only the children pasted with it (as their copies),
 *   and a pasted image keeps its column only when that column was pasted too:
 *   otherwise the copy would claim membership of the original's column.
 */
import { lookupFor, resolveEndpoint } from "@/elements/anchors";
import type { CanvasElement, ConnectorEndpoint } from "@/elements/schema";

export interface PasteOffset {
  dx: number;
  dy: number;
}

/** The highest zIndex on the board, an absent one counting as 0, never below 0. */
export function highestZIndex(elements: readonly { zIndex?: number }[]): number {
  let max = 0;
  for (const el of elements) if (typeof el.zIndex === "number" && el.zIndex > max) max = el.zIndex;
  return max;
}

export function remapPastedElements(
  copies: readonly CanvasElement[],
  board: readonly CanvasElement[],
  { dx, dy }: PasteOffset,
  generateId: () => string,
): CanvasElement[] {
  const newIds = new Map<string, string>();
  for (const copy of copies) if (!newIds.has(copy.id)) newIds.set(copy.id, generateId());
  const lookup = lookupFor(board);
  const maxZ = highestZIndex(board);

  const endpoint = (end: ConnectorEndpoint): ConnectorEndpoint => {
    if (end.kind === "free") return { kind: "free", x: end.x + dx, y: end.y + dy };
    const copied = newIds.get(end.elementId);
    if (copied !== undefined) return { ...end, elementId: copied };
    const at = resolveEndpoint(end, lookup) ?? { x: 0, y: 0 };
    return { kind: "free", x: at.x + dx, y: at.y + dy };
  };

  return copies.map((copy, index) => {
    const base = { ...copy, id: newIds.get(copy.id)!, x: copy.x + dx, y: copy.y + dy, zIndex: maxZ + index + 1 };
    switch (base.type) {
      case "connector": {
        const { controlPoint } = base;
        return {
          ...base,
          startEndpoint: endpoint(base.startEndpoint),
          endEndpoint: endpoint(base.endEndpoint),
          ...(controlPoint ? { controlPoint: { x: controlPoint.x + dx, y: controlPoint.y + dy } } : {}),
        };
      }
      case "column":
        return { ...base, children: base.children.filter((id) => newIds.has(id)).map((id) => newIds.get(id)!) };
      case "image": {
        const { parentColumn, ...rest } = base;
        const column = parentColumn === undefined ? undefined : newIds.get(parentColumn);
        return column === undefined ? rest : { ...rest, parentColumn: column };
      }
      default:
        return base;
    }
  });
}
