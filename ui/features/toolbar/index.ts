// The element-creation toolbar of the board page.
export { Toolbar, toolAccessibleName, exportTooltipFor, type ToolbarProps, type ToolbarTool } from "./Toolbar";
export { BoardToolbar } from "./BoardToolbar";
export { EXPORT_BOARD_EVENT, requestBoardExport, parseExportBoardRequest, type ExportBoardRequest } from "./exportRequest";
export { isToolbarPresent } from "./presence";
export { TOOLBAR_COLLAPSED_KEY, readToolbarCollapsed } from "./collapsedState";
