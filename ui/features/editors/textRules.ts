/**
 * Texts that the core refuses to save: "<" or ">" in the fields it checks.
 * The editors test the same fields first and say which characters are not
 * stored, so an edit never leaves a board that cannot be saved.
 */
import type { ElementType } from "@/elements/schema";
import { TEXT_LIMITS } from "@/elements/reconstruct";

/** What the refusal calls each checked field, per kind. */
const CHECKED_FIELDS: Partial<Record<ElementType, Partial<Record<string, string>>>> = {
  image: { title: "A title" },
  note: { title: "A note title", content: "A note" },
  todo: { itemText: "A to-do item" },
  column: { title: "A column title" },
  link: { label: "A link label" },
  connector: { label: "A connector label" },
};

export type CheckedField = "title" | "content" | "itemText" | "label";

const hasAngleBracket = (text: string) => text.includes("<") || text.includes(">");

/** The message shown when a field holds a character the core does not store. */
export const refusalMessage = (subject: string) => `${subject} cannot contain the less-than sign (<) or the greater-than sign (>)`;

/**
 * The refusal of `text` in that field of an element kind, or null when the
 * core accepts it (also for fields the core does not check). The core tests
 * only what survives its cut, so only that part is looked at.
 */
export function refusedText(type: ElementType, field: CheckedField, text: string | undefined, limit: number = TEXT_LIMITS.title): string | null {
  const subject = CHECKED_FIELDS[type]?.[field];
  if (!subject || text === undefined) return null;
  const kept = Array.from(text).length > limit ? Array.from(text).slice(0, limit).join("") : text;
  return hasAngleBracket(kept) ? refusalMessage(subject) : null;
}

/** The refusal of the first to-do item text the core would refuse. */
export function refusedTodoItems(items: ReadonlyArray<{ text: string }>): string | null {
  for (const item of items.slice(0, TEXT_LIMITS.todoItems)) {
    const refusal = refusedText("todo", "itemText", item.text);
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
      return Array.isArray(element.items) ? refusedTodoItems(element.items as Array<{ text: string }>) : null;
    case "note":
      return refusedText("note", "title", text("title")) ?? refusedText("note", "content", text("content"), TEXT_LIMITS.noteContent);
    case "link":
    case "connector":
      return refusedText(element.type, "label", text("label"));
    default:
      return refusedText(element.type, "title", text("title"));
  }
}

/** The largest width or height the core saves; editors that grow an element stop there. */
export const MAX_ELEMENT_SIZE = 10_000;
export const capElementSize = (size: number) => Math.min(MAX_ELEMENT_SIZE, size);
