// The element-creation toolbar of the board page.
export { Toolbar, toolAccessibleName, exportTooltipFor, type ToolbarProps, type ToolbarTool } from "./Toolbar";
export { BoardToolbar } from "./BoardToolbar";
export { isToolbarPresent } from "./presence";
export { TOOLBAR_COLLAPSED_KEY, readToolbarCollapsed } from "./collapsedState";
