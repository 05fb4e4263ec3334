// The canvas actions: the one registry read by the toolbar, the context menus
// and the keyboard shortcuts, with its predicates.
export { actionList, getAction, runAction, predicates, dispatchArrange, TRIGGER_IMAGE_UPLOAD_EVENT } from "./registry";
export { trackPointer, nextCreationPosition } from "./placement";
export type { Action, ActionInput, ArrangeRequest, ArrangeMode, Point, ShortcutBinding, ShortcutCategory, Modifier } from "./types";
export { TOOLS, TOOLBAR_TOOL_EVENT, parseToolbarToolRequest, dispatchToolbarTool, type ToolDefinition, type ToolId, type ToolbarToolId, type ToolbarToolRequest } from "./tools";
