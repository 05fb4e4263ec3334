/**
 * Completing raw elements read from a board with their load defaults and
 * applying the text limits.
 */
import { createLogger } from "@/app/platform/logger";

const log = createLogger({ module: "elements" });

type Raw = Record<string, unknown>;

export const TEXT_LIMITS = {
  noteContent: 50_000,
  noteTitleOnSave: 500,
  title: 1_000,
  todoItems: 500,
  maxIndent: 3,
} as const;

const isNum = (v: unknown): v is number => typeof v === "number";
const HEAD_COPIED = ["locked", "mirroredX", "mirroredY", "opacity"] as const;

const KIND_FIELDS: Record<string, readonly string[]> = {
  image: ["src", "originalWidth", "originalHeight", "parentColumn", "title", "thumbnailSrc", "originalSrc", "pendingOptimization", "isPlaceholder", "crop"],
  note: ["title", "content", "color", "colorSlotIndex", "roadmapRef"],
  todo: ["items", "color", "colorSlotIndex", "title"],
  swatch: ["color", "title"],
  column: ["title", "children", "padding", "titleFontSize"],
  link: ["linkType", "targetBoardId", "url", "label", "previewImageSrc"],
  connector: ["startEndpoint", "endEndpoint", "lineColor", "lineThickness", "labelFontSize", "dashStyle", "arrowDirection", "lineType", "controlPoint", "label"],
};

const SIZE_DEFAULTS: Record<string, [number, number]> = {
  image: [100, 100], note: [200, 150], todo: [200, 150], swatch: [80, 80], column: [200, 300], link: [200, 100], connector: [1, 1],
};

const ROADMAP_REF = /^RM-[0-9]{3,6}$/;

/** Answers a new object of the element's kind with the load defaults applied. */
export function reconstructElement(raw: unknown): unknown {
  const el = (raw ?? {}) as Raw;
  const type = el.type;
  if (typeof type !== "string" || !(type in KIND_FIELDS)) {
    log.warn(`unrecognised element type ${String(type)}`);
    return raw;
  }
  if (type === "image" && !el.src && el.isPlaceholder !== true) {
    throw new Error(`Invalid image element ${String(el.id)}: missing required 'src' field. Image elements must have a valid source path.`);
  }
  if (type === "swatch" && (el.color === undefined || el.color === null)) {
    throw new Error(`Invalid swatch element ${String(el.id)}: missing required 'color' field. Swatch elements must have a valid color value.`);
  }
  const [dw, dh] = SIZE_DEFAULTS[type]!;
  const out: Raw = {
    id: el.id,
    type,
    x: isNum(el.x) ? el.x : 0,
    y: isNum(el.y) ? el.y : 0,
    width: el.width ?? dw,
    height: el.height ?? dh,
    rotation: type === "connector" ? 0 : (el.rotation ?? 0),
    zIndex: el.zIndex ?? 0,
  };
  for (const key of HEAD_COPIED) if (key in el) out[key] = el[key];
  if (out.locked === null) delete out.locked;
  for (const key of KIND_FIELDS[type]!) if (el[key] !== undefined) out[key] = el[key];
  switch (type) {
    case "image":
      out.src ??= "";
      out.originalWidth ??= isNum(el.width) ? el.width : 100;
      out.originalHeight ??= isNum(el.height) ? el.height : 100;
      break;
    case "note":
      out.title ??= "";
      out.content ??= "";
      if ("roadmapRef" in out && !(typeof out.roadmapRef === "string" && ROADMAP_REF.test(out.roadmapRef))) delete out.roadmapRef;
      break;
    case "todo":
      out.items ??= [];
      break;
    case "column":
      out.title ??= "";
      out.children ??= [];
      out.padding ??= 10;
      out.titleFontSize ??= 16;
      break;
    case "link":
      out.linkType ??= "url";
      out.label ??= "";
      break;
    case "connector":
      out.startEndpoint ??= { kind: "free", x: 0, y: 0 };
      out.endEndpoint ??= { kind: "free", x: 0, y: 0 };
      break;
  }
  return out;
}

/** Cuts a text to `limit` code points when its UTF-16 length exceeds the limit. */
export function clampText(text: string, limit: number): string {
  if (text.length <= limit) return text;
  const points = Array.from(text);
  return points.length <= limit ? text : points.slice(0, limit).join("");
}

function clampField(el: Raw, key: string, limit: number, required: boolean, changes: Raw): void {
  const v = el[key];
  if (typeof v === "string") {
    const cut = clampText(v, limit);
    if (cut !== v) changes[key] = cut;
  } else if (required) {
    changes[key] = "";
  }
}

/** Applies the text limits; answers the same object when nothing changed. */
export function clampElementText<T>(element: T): T {
  const el = element as unknown as Raw;
  const changes: Raw = {};
  switch (el.type) {
    case "image":
    case "swatch":
      clampField(el, "title", TEXT_LIMITS.title, false, changes);
      break;
    case "note":
      clampField(el, "title", TEXT_LIMITS.title, true, changes);
      clampField(el, "content", TEXT_LIMITS.noteContent, true, changes);
      break;
    case "column":
      clampField(el, "title", TEXT_LIMITS.title, true, changes);
      break;
    case "link":
      clampField(el, "label", TEXT_LIMITS.title, true, changes);
      break;
    case "connector":
      clampField(el, "label", TEXT_LIMITS.title, false, changes);
      break;
    case "todo": {
      clampField(el, "title", TEXT_LIMITS.title, false, changes);
      const items = Array.isArray(el.items) ? (el.items as Raw[]) : [];
      let changed = !Array.isArray(el.items) || items.length > TEXT_LIMITS.todoItems;
      const next = items.slice(0, TEXT_LIMITS.todoItems).map((item) => {
        const itemChanges: Raw = {};
        clampField(item, "text", TEXT_LIMITS.title, true, itemChanges);
        if ("indent" in item && item.indent !== undefined) {
          const indent = item.indent;
          if (typeof indent === "number" && Number.isFinite(indent)) {
            const clamped = Math.min(TEXT_LIMITS.maxIndent, Math.max(0, Math.round(indent)));
            if (clamped !== indent) itemChanges.indent = clamped;
          } else {
            itemChanges.indent = undefined;
          }
        }
        if (Object.keys(itemChanges).length === 0) return item;
        changed = true;
        const copy: Raw = { ...item, ...itemChanges };
        if (copy.indent === undefined) delete copy.indent;
        return copy;
      });
      if (changed) changes.items = next;
      break;
    }
  }
  if (Object.keys(changes).length === 0) return element;
  return { ...el, ...changes } as unknown as T;
}
