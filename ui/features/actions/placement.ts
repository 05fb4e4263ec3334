// Where keyboard and toolbar creations go: the staggered creation position
// around the pointer while it is over the canvas, else around the view.
import { getBasePosition, getCreationPosition, type PointerState } from "@/elements/create";
import { boardStore } from "@/boards/store/boardStore";
import type { Point } from "./types";

let pointer: PointerState = { over: false, x: 0, y: 0 };

/** The canvas reports the pointer's world position here (`onMousePosition`). */
export function trackPointer(x: number, y: number, over: boolean): void {
  pointer = { over, x, y };
}

export function nextCreationPosition(): Point {
  return getCreationPosition(getBasePosition(pointer, boardStore.store.getState().viewport));
}
