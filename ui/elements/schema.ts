/**
 * The shape of an element object in the user interface and its check.
 *
 * Element objects mirror the board file records, minus `syncVersion` and
 * `synced` (the check keeps only the keys named here, so those two vanish on
 * the first check). Every optional key may be absent or null; null reads as
 * absent and is removed from the checked object.
 *
 * Objects that passed once are remembered in a weak set, so an unchanged
 * object entering the store again costs nothing.
 */
import { z } from "zod";
import { isHexColor } from "@/elements/colors/colorText";

export const ELEMENT_TYPES = ["image", "note", "todo", "swatch", "column", "link", "connector"] as const;
export type ElementType = (typeof ELEMENT_TYPES)[number];

export const HEX_COLOR_MESSAGE = "Invalid hex color format. Expected #RGB, #RRGGBB, or #RRGGBBAA";
export const URL_PROTOCOL_MESSAGE = "Invalid URL protocol. Only http, https, and mailto URLs are allowed";
const ROADMAP_REF = /^RM-[0-9]{3,6}$/;

/** Accepts an absolute http, https or mailto address (after trimming). */
export function isAllowedLinkUrl(value: unknown): boolean {
  if (typeof value !== "string") return false;
  try {
    const url = new URL(value.trim());
    return url.protocol === "http:" || url.protocol === "https:" || url.protocol === "mailto:";
  } catch {
    return false;
  }
}

export const NAMED_ANCHORS = [
  "top-left", "top-center", "top-right",
  "right-top", "right-center", "right-bottom",
  "bottom-right", "bottom-center", "bottom-left",
  "left-bottom", "left-center", "left-top",
] as const;
const SIDE_ANCHOR = /^(top|right|bottom|left)-([1-9]|1[0-5])$/;
const FACE_ANCHOR = /^face-([1-9]|1[0-5])-([1-9]|1[0-5])$/;

export function isAnchorName(value: unknown): value is string {
  return typeof value === "string" &&
    ((NAMED_ANCHORS as readonly string[]).includes(value) || SIDE_ANCHOR.test(value) || FACE_ANCHOR.test(value));
}

const num = z.number().refine(Number.isFinite, "Expected a finite number");
const color = z.string().refine(isHexColor, HEX_COLOR_MESSAGE);

const head = {
  id: z.string(),
  x: num, y: num, width: num, height: num, rotation: num, zIndex: num,
  locked: z.boolean().optional(),
  mirroredX: z.boolean().optional(),
  mirroredY: z.boolean().optional(),
  opacity: num.optional(),
};

const cropSchema = z.object({ x: num, y: num, width: num, height: num });
const pointSchema = z.object({ x: num, y: num });
const todoItemSchema = z.object({ id: z.string(), text: z.string(), completed: z.boolean(), indent: num.optional() });
const endpointSchema = z.discriminatedUnion("kind", [
  z.object({ kind: z.literal("attached"), elementId: z.string(), anchor: z.string().refine(isAnchorName, "Invalid anchor") }),
  z.object({ kind: z.literal("free"), x: num, y: num }),
]);

const imageSchema = z.object({
  ...head, type: z.literal("image"),
  src: z.string(), originalWidth: num, originalHeight: num,
  parentColumn: z.string().optional(), title: z.string().optional(), thumbnailSrc: z.string().optional(),
  originalSrc: z.string().optional(), pendingOptimization: z.boolean().optional(), isPlaceholder: z.boolean().optional(),
  crop: cropSchema.optional(),
});
const noteSchema = z.object({
  ...head, type: z.literal("note"),
  title: z.string(), content: z.string(), color: color.optional(), colorSlotIndex: num.optional(),
  roadmapRef: z.string().optional(),
});
const todoSchema = z.object({
  ...head, type: z.literal("todo"),
  items: z.array(todoItemSchema), color: color.optional(), colorSlotIndex: num.optional(), title: z.string().optional(),
});
const swatchSchema = z.object({ ...head, type: z.literal("swatch"), color, title: z.string().optional() });
const columnSchema = z.object({
  ...head, type: z.literal("column"),
  title: z.string(), children: z.array(z.string()), padding: num, titleFontSize: num,
});
const linkSchema = z.object({
  ...head, type: z.literal("link"),
  linkType: z.enum(["board", "url"]), targetBoardId: z.string().optional(),
  url: z.string().refine(isAllowedLinkUrl, URL_PROTOCOL_MESSAGE).optional(),
  label: z.string(), previewImageSrc: z.string().optional(),
});
const connectorSchema = z.object({
  ...head, type: z.literal("connector"),
  startEndpoint: endpointSchema, endEndpoint: endpointSchema,
  lineColor: color.optional(), lineThickness: num.optional(), labelFontSize: num.optional(),
  dashStyle: z.enum(["solid", "dashed", "dotted"]).optional(),
  arrowDirection: z.enum(["none", "start", "end", "both"]).optional(),
  lineType: z.enum(["straight", "quadratic"]).optional(),
  controlPoint: pointSchema.optional(), label: z.string().optional(),
});

export const elementSchema = z.discriminatedUnion("type", [
  imageSchema, noteSchema, todoSchema, swatchSchema, columnSchema, linkSchema, connectorSchema,
]);

export type CanvasElement = z.infer<typeof elementSchema>;
export type ImageElement = z.infer<typeof imageSchema>;
export type NoteElement = z.infer<typeof noteSchema>;
export type ColumnElement = z.infer<typeof columnSchema>;
export type ConnectorElement = z.infer<typeof connectorSchema>;
export type TodoItem = z.infer<typeof todoItemSchema>;
export type ConnectorEndpoint = z.infer<typeof endpointSchema>;
export type CropRect = z.infer<typeof cropSchema>;
export type ElementOf<T extends ElementType> = Extract<CanvasElement, { type: T }>;

export interface ValidationProblem {
  path: string;
  message: string;
}

export class ElementValidationError extends Error {
  readonly details: ValidationProblem[];
  constructor(message: string, details: ValidationProblem[] = []) {
    super(message);
    this.name = "ElementValidationError";
    this.details = details;
  }
}

/** Null counts as absent: strip null-valued keys (one level into companions). */
function dropNulls(value: unknown): unknown {
  if (value === null || typeof value !== "object" || Array.isArray(value)) return value;
  const out: Record<string, unknown> = {};
  for (const [key, v] of Object.entries(value as Record<string, unknown>)) {
    if (v === null) continue;
    if (key === "items" && Array.isArray(v)) out[key] = v.map(dropNulls);
    else if (v && typeof v === "object" && !Array.isArray(v)) out[key] = dropNulls(v);
    else out[key] = v;
  }
  // A malformed roadmap reference is silently dropped instead of failing.
  if (out.type === "note" && "roadmapRef" in out && !(typeof out.roadmapRef === "string" && ROADMAP_REF.test(out.roadmapRef))) {
    delete out.roadmapRef;
  }
  return out;
}

const passed = new WeakSet<object>();

export function hasPassedCheck(element: object): boolean {
  return passed.has(element);
}

/** Records an object built from a checked one by a change that keeps it valid. */
export function rememberChecked<T extends object>(element: T): T {
  passed.add(element);
  return element;
}

function problemsOf(error: z.ZodError): ValidationProblem[] {
  return error.issues.map((issue) => ({ path: issue.path.map(String).join("."), message: issue.message }));
}

function checkOne(value: unknown): CanvasElement {
  if (value && typeof value === "object" && passed.has(value)) return value as CanvasElement;
  let result: ReturnType<typeof elementSchema.safeParse>;
  try {
    result = elementSchema.safeParse(dropNulls(value));
  } catch (cause) {
    throw new ElementValidationError(`Element validation failed: ${cause instanceof Error ? cause.message : "unknown error"}`);
  }
  if (!result.success) {
    const details = problemsOf(result.error);
    throw new ElementValidationError(details.map((p) => p.message).join(", "), details);
  }
  passed.add(result.data);
  return result.data;
}

/** Checks one element and answers it rebuilt with only the known keys. */
export function parseElement(value: unknown): CanvasElement {
  return checkOne(value);
}

/** Checks a list of elements; any failure fails the whole list. */
export function parseElements(value: unknown): CanvasElement[] {
  if (value === null || value === undefined) {
    throw new ElementValidationError("Element validation failed: expected an array of elements, got null or undefined");
  }
  if (!Array.isArray(value)) throw new ElementValidationError("Element validation failed: expected an array of elements");
  const out: CanvasElement[] = [];
  const details: ValidationProblem[] = [];
  value.forEach((item, index) => {
    try {
      out.push(checkOne(item));
    } catch (error) {
      if (!(error instanceof ElementValidationError)) throw error;
      const problems = error.details.length ? error.details : [{ path: "", message: error.message }];
      for (const p of problems) details.push({ path: [String(index), p.path].filter(Boolean).join("."), message: p.message });
    }
  });
  if (details.length) {
    const text = details.map((p) => (p.path ? `at ${p.path}: ${p.message}` : p.message)).join(", ");
    throw new ElementValidationError(`Element validation failed: ${text}`, details);
  }
  return out;
}
