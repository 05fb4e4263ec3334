/**
 * A uniform grid of square cells over world space. Each item is entered in
 * every cell its bounds cover; queries return the items of the cells a
 * rectangle covers (a superset: callers test exact geometry).
 */
import type { Rect } from "./bounds";

export const CELL_SIZE = 256;

export const cellOf = (v: number, size = CELL_SIZE) => Math.floor(v / size);

export class SpatialIndex<T> {
  private cells = new Map<string, T[]>();
  private keysById = new Map<string, string[]>();
  /** Items too large to grid (or without bounds) live here and match every query. */
  private everywhere: T[] = [];
  constructor(private readonly cellSize = CELL_SIZE, private readonly maxCellsPerItem = 4096) {}

  insert(id: string, item: T, bounds: Rect | null): void {
    if (!bounds) {
      this.everywhere.push(item);
      return;
    }
    const x0 = cellOf(bounds.x, this.cellSize), x1 = cellOf(bounds.x + bounds.width, this.cellSize);
    const y0 = cellOf(bounds.y, this.cellSize), y1 = cellOf(bounds.y + bounds.height, this.cellSize);
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > this.maxCellsPerItem) {
      this.everywhere.push(item);
      return;
    }
    const keys: string[] = [];
    for (let cx = x0; cx <= x1; cx++) {
      for (let cy = y0; cy <= y1; cy++) {
        const key = `${cx},${cy}`;
        keys.push(key);
        const bucket = this.cells.get(key);
        if (bucket) bucket.push(item);
        else this.cells.set(key, [item]);
      }
    }
    this.keysById.set(id, keys);
  }

  cellKeys(id: string): readonly string[] {
    return this.keysById.get(id) ?? [];
  }

  itemsInCell(key: string): readonly T[] {
    return this.cells.get(key) ?? [];
  }

  /** Items whose cells meet the rectangle, each once, plus the unbounded ones. */
  query(rect: Rect): Set<T> {
    const out = new Set<T>(this.everywhere);
    const x0 = cellOf(rect.x, this.cellSize), x1 = cellOf(rect.x + rect.width, this.cellSize);
    const y0 = cellOf(rect.y, this.cellSize), y1 = cellOf(rect.y + rect.height, this.cellSize);
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > this.cells.size) {
      for (const bucket of this.cells.values()) for (const item of bucket) out.add(item);
      return out;
    }
    for (let cx = x0; cx <= x1; cx++) {
      for (let cy = y0; cy <= y1; cy++) {
        const bucket = this.cells.get(`${cx},${cy}`);
        if (bucket) for (const item of bucket) out.add(item);
      }
    }
    return out;
  }
}
