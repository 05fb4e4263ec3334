/** Rounds a value to the nearest multiple of the grid size; a size ≤ 0 leaves it. */
export function snapToGrid(v: number, size: number): number {
  return size > 0 ? Math.round(v / size) * size : v;
}
