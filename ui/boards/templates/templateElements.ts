// Element copies for templates: fresh ids remapped consistently within the
// set; a saved template keeps the layout but no image files or checked items.
import { v4 as uuidv4 } from "uuid";

type Raw = Record<string, unknown>;
const TYPE_PLURALS: Record<string, string> = {
  image: "images",
  note: "notes",
  todo: "todos",
  swatch: "swatches",
  column: "columns",
  link: "links",
  connector: "connectors",
};

export function remapElementIds(elements: readonly unknown[], newId: () => string = uuidv4): Raw[] {
  const list = elements.filter((e): e is Raw => typeof e === "object" && e !== null);
  const ids = new Map(list.map((el) => [el.id as string, newId()]));
  return list.map((source) => {
    const el: Raw = { ...source, id: ids.get(source.id as string) };
    if (el.type === "connector") {
      for (const key of ["startEndpoint", "endEndpoint"] as const) {
        const end = el[key] as Raw | undefined;
        if (end?.kind !== "attached") continue;
        const mapped = ids.get(end.elementId as string);
        el[key] = mapped ? { ...end, elementId: mapped } : { kind: "free", x: el.x, y: el.y };
      }
    }
    if (el.type === "column" && Array.isArray(el.children)) {
      el.children = (el.children as string[]).filter((c) => ids.has(c)).map((c) => ids.get(c));
    }
    if (el.type === "image" && typeof el.parentColumn === "string") {
      const mapped = ids.get(el.parentColumn);
      if (mapped) el.parentColumn = mapped;
      else delete el.parentColumn;
    }
    return el;
  });
}

export function makeTemplateElements(elements: readonly unknown[], newId?: () => string): Raw[] {
  return remapElementIds(elements, newId).map((el) => {
    if (el.type === "image") {
      const { thumbnailSrc: _t, originalSrc: _o, pendingOptimization: _p, ...rest } = el;
      return { ...rest, src: "", isPlaceholder: true };
    }
    if (el.type === "link") {
      const { previewImageSrc: _p, ...rest } = el;
      return rest;
    }
    if (el.type === "todo" && Array.isArray(el.items)) {
      return { ...el, items: (el.items as Raw[]).map((item) => ({ ...item, completed: false })) };
    }
    return el;
  });
}

export const instantiateTemplateElements = (elements: readonly unknown[], newId?: () => string): Raw[] => remapElementIds(elements, newId);

export function boardNameFromTemplate(templateName: string): string {
  const trimmed = templateName.trim();
  if (!trimmed.endsWith(" Template")) return trimmed;
  const cut = trimmed.slice(0, -" Template".length).trim();
  return cut === "" ? trimmed : cut;
}

export const defaultTemplateName = (boardName: string) => `${boardName} Template`;

export function summarizeTemplate(elements: readonly unknown[]): string {
  if (elements.length === 0) return "Empty template";
  const counts = new Map<string, number>();
  for (const el of elements) {
    const type = String((el as Raw).type);
    counts.set(type, (counts.get(type) ?? 0) + 1);
  }
  return [...counts.entries()]
    .sort(([a], [b]) => a.localeCompare(b))
    .map(([type, n]) => `${n} ${n === 1 ? type : (TYPE_PLURALS[type] ?? type)}`)
    .join(", ");
}
