// The canvas context menus: the builders for empty canvas and elements, and
// the menu component with its list, grid and slider layouts.
export { buildCanvasMenu, offersCanvasMenu, type CanvasMenuContext } from "./canvasMenu";
export { buildElementMenu, opacityOf, type ElementMenuContext } from "./elementMenu";
export { ContextMenu, groupMenuItems, menuPosition, type MenuGroup } from "./ContextMenu";
export { menuItemsFor, contextMenuExtension } from "./extension";
export type { MenuItem, MenuSlider } from "./types";
