/**
 * Creating elements with their defaults, and where new elements go.
 * Creators build complete, checked elements; they enter the board only
 * through the document's `addElement`.
 */
import type { BoardDocument } from "@/elements/document";
import { parseElement, type CanvasElement, type ElementOf } from "./schema";
import { calculateTodoHeight } from "./todo";
import { DEFAULT_NOTE_COLOR, DEFAULT_SWATCH_COLOR, DEFAULT_TODO_COLOR } from "@/elements/colors/families";
import { emitOnboardingEvent } from "@/app/onboarding/eventChannel";

export const DEFAULT_NOTE_CONTENT = "Double-click to edit";

/** Defaults used when the board sets no colour of its own: the device settings' colours once handed over. */
const globalDefaultColors = { note: DEFAULT_NOTE_COLOR, todo: DEFAULT_TODO_COLOR };

/** The device settings hand their default note and to-do colours over here. */
export function setGlobalDefaultColors(colors: { note: string; todo: string }): void {
  globalDefaultColors.note = colors.note;
  globalDefaultColors.todo = colors.todo;
}

export const newId = (): string => crypto.randomUUID();

export function nextZIndex(elements: readonly CanvasElement[]): number {
  let max = 0;
  for (const el of elements) if (typeof el.zIndex === "number" && el.zIndex > max) max = el.zIndex;
  return elements.length === 0 ? 1 : max + 1;
}

const finiteOr0 = (v: number) => (Number.isFinite(v) ? v : 0);

function defaultColor(doc: BoardDocument, kind: "note" | "todo"): string {
  const settings = doc.getState().board?.settings;
  const own = kind === "note" ? settings?.defaultNoteColor : settings?.defaultTodoColor;
  return own ? own : globalDefaultColors[kind];
}

function base(doc: BoardDocument, x: number, y: number, width: number, height: number) {
  return { id: newId(), x: finiteOr0(x), y: finiteOr0(y), width, height, rotation: 0, zIndex: nextZIndex(doc.getState().elements) };
}

function add<T extends CanvasElement>(doc: BoardDocument, raw: T): T {
  const el = parseElement(raw) as T;
  doc.addElement(el);
  return el;
}

export function createNote(doc: BoardDocument, x: number, y: number): ElementOf<"note"> {
  const el = add(doc, { ...base(doc, x, y, 300, 48), type: "note", title: "", content: DEFAULT_NOTE_CONTENT, color: defaultColor(doc, "note") } as ElementOf<"note">);
  emitOnboardingEvent({ type: "note.created" });
  return el;
}

export function createTodo(doc: BoardDocument, x: number, y: number): ElementOf<"todo"> {
  return add(doc, {
    ...base(doc, x, y, 300, 48), type: "todo",
    items: [{ id: newId(), text: "", completed: false }],
    color: defaultColor(doc, "todo"), colorSlotIndex: 0,
  } as ElementOf<"todo">);
}

export function createSwatch(doc: BoardDocument, x: number, y: number): ElementOf<"swatch"> {
  return add(doc, { ...base(doc, x, y, 80, 80), type: "swatch", color: DEFAULT_SWATCH_COLOR } as ElementOf<"swatch">);
}

export function createColumn(doc: BoardDocument, x: number, y: number): ElementOf<"column"> {
  const el = add(doc, {
    ...base(doc, 0, 0, 400, 600), x, y, type: "column",
    title: "New Column", children: [], padding: 16, titleFontSize: 18,
  } as ElementOf<"column">);
  emitOnboardingEvent({ type: "group.created" });
  return el;
}

export function createLink(doc: BoardDocument, x: number, y: number): ElementOf<"link"> {
  return add(doc, { ...base(doc, x, y, 300, 100), type: "link", linkType: "board", label: "New Link" } as ElementOf<"link">);
}

export { calculateTodoHeight };

/* Creation placement: repeated creations at one spot step diagonally. */
let stagger: { baseX: number; baseY: number; count: number } | null = null;

export interface PointerState {
  over: boolean;
  x: number;
  y: number;
}

/** The pointer's canvas position when it is over the canvas, else the view centre. */
export function getBasePosition(pointer: PointerState | null, viewport: { panX: number; panY: number }): { x: number; y: number } {
  const p = pointer?.over ? { x: pointer.x, y: pointer.y } : { x: viewport.panX, y: viewport.panY };
  return { x: finiteOr0(p.x), y: finiteOr0(p.y) };
}

export function getCreationPosition(basePosition: { x: number; y: number }): { x: number; y: number } {
  const { x, y } = basePosition;
  if (stagger && (x - stagger.baseX) ** 2 + (y - stagger.baseY) ** 2 > 2500) stagger = null;
  stagger ??= { baseX: x, baseY: y, count: 0 };
  const d = 30 * Math.min(stagger.count, 10);
  stagger.count += 1;
  return { x: stagger.baseX + d, y: stagger.baseY + d };
}

/** Test hook: forget the placement state. */
export function resetCreationStagger(): void {
  stagger = null;
}
