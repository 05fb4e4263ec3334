// The element tools of the toolbar and the canvas menu, in their fixed order,
// each with the action it runs.
export type ToolId = "note" | "todo" | "swatch" | "column" | "link" | "connector" | "image";

export interface ToolDefinition {
  id: ToolId;
  label: string;
  /** The key of the tool's creation shortcut. */
  hint: string;
  kind: "creates" | "toggle" | "picker";
  actionId: string;
}

export const TOOLS: readonly ToolDefinition[] = [
  { id: "note", label: "Note", hint: "N", kind: "creates", actionId: "createNote" },
  { id: "todo", label: "Todo", hint: "T", kind: "creates", actionId: "createTodo" },
  { id: "swatch", label: "Swatch", hint: "S", kind: "creates", actionId: "createSwatch" },
  { id: "column", label: "Column", hint: "C", kind: "creates", actionId: "createColumn" },
  { id: "link", label: "Link", hint: "K", kind: "creates", actionId: "createLink" },
  { id: "connector", label: "Connector", hint: "J", kind: "toggle", actionId: "toggleConnectorMode" },
  { id: "image", label: "Image", hint: "I", kind: "picker", actionId: "triggerImageUpload" },
];

export const TOOLBAR_TOOL_EVENT = "plixta:toolbar-tool";

export type ToolbarToolId = ToolId | "export";

export interface ToolbarToolRequest {
  toolId: ToolbarToolId;
  position?: { x: number; y: number };
}

const TOOL_IDS = new Set<string>([...TOOLS.map((t) => t.id), "export"]);

/** Reads a `plixta:toolbar-tool` detail; anything malformed answers null and is ignored. */
export function parseToolbarToolRequest(detail: unknown): ToolbarToolRequest | null {
  if (typeof detail !== "object" || detail === null) return null;
  const { toolId, position } = detail as { toolId?: unknown; position?: unknown };
  if (typeof toolId !== "string" || !TOOL_IDS.has(toolId)) return null;
  if (position === undefined) return { toolId: toolId as ToolbarToolId };
  if (typeof position !== "object" || position === null) return null;
  const { x, y } = position as { x?: unknown; y?: unknown };
  if (typeof x !== "number" || typeof y !== "number" || !Number.isFinite(x) || !Number.isFinite(y)) return null;
  return { toolId: toolId as ToolbarToolId, position: { x, y } };
}

export function dispatchToolbarTool(request: ToolbarToolRequest): void {
  document.dispatchEvent(new CustomEvent(TOOLBAR_TOOL_EVENT, { detail: request }));
}
