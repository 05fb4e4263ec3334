/**
 * Texts that the core refuses to save: "<" or ">" in the fields it checks.
 * The editors test the same fields first and show the core's own message, so
 * an edit never leaves a board that cannot be saved.
 */
import type { ElementType } from "@/elements/schema";
import { TEXT_LIMITS } from "@/elements/reconstruct";

/** The field labels used in the core's message, per kind and field. */
const CHECKED_FIELDS: Partial<Record<ElementType, Partial<Record<string, string>>>> = {
  image: { title: "title" },
  note: { title: "title", content: "content" },
  todo: { itemText: "todo item text" },
  column: { title: "title" },
  link: { label: "label" },
  connector: { label: "label" },
};

export type CheckedField = "title" | "content" | "itemText" | "label";

const hasAngleBracket = (text: string) => text.includes("<") || text.includes(">");

/**
 * The core's refusal text for `text` in that field of the element, or null
 * when the core accepts it (also for fields the core does not check).
 * The core tests only what survives its cut, so only that part is looked at.
 */
export function refusedText(type: ElementType, elementId: string, field: CheckedField, text: string | undefined, limit: number = TEXT_LIMITS.title): string | null {
  const label = CHECKED_FIELDS[type]?.[field];
  if (!label || text === undefined) return null;
  const kept = Array.from(text).length > limit ? Array.from(text).slice(0, limit).join("") : text;
  return hasAngleBracket(kept) ? `Element '${elementId}': ${label} cannot contain < or > characters` : null;
}

/** The first to-do item text the core would refuse, as its message. */
export function refusedTodoItems(todoId: string, items: ReadonlyArray<{ text: string }>): string | null {
  for (const item of items.slice(0, TEXT_LIMITS.todoItems)) {
    const refusal = refusedText("todo", todoId, "itemText", item.text);
    if (refusal) return refusal;
  }
  return null;
}

/**
 * The core's refusal of any checked text of a whole element, in the core's
 * order (title, then content or items or label), or null when it saves it.
 */
export function refusedElementText(element: { id: string; type: ElementType } & Record<string, unknown>): string | null {
  const text = (key: string) => (typeof element[key] === "string" ? (element[key] as string) : undefined);
  switch (element.type) {
    case "todo":
      return Array.isArray(element.items) ? refusedTodoItems(element.id, element.items as Array<{ text: string }>) : null;
    case "note":
      return refusedText("note", element.id, "title", text("title")) ?? refusedText("note", element.id, "content", text("content"), TEXT_LIMITS.noteContent);
    case "link":
    case "connector":
      return refusedText(element.type, element.id, "label", text("label"));
    default:
      return refusedText(element.type, element.id, "title", text("title"));
  }
}

/** The largest width or height the core saves; editors that grow an element stop there. */
export const MAX_ELEMENT_SIZE = 10_000;
export const capElementSize = (size: number) => Math.min(MAX_ELEMENT_SIZE, size);
