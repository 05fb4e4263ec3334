// Gives the board page its context menus: the empty-canvas menu (only while
// a toolbar is mounted and the board is editable or holds elements) and the
// element menu (never on a read-only board). It also reports the pointer's
// canvas position, where keyboard creations go.
import type { BoardPageExtension } from "@/boards/page/extensions";
import { boardStore } from "@/boards/store/boardStore";
import { useAppStore } from "@/app/store/appStore";
import { createDesktopClipboardAdapter } from "@/app/platform/adapters/desktopAdapters";
import type { ContextMenuState } from "@/canvas/BoardCanvas";
import { predicates } from "@/features/actions/registry";
import { countArrangeable } from "@/features/arrange/boardArrange";
import { trackPointer } from "@/features/actions/placement";
import { isToolbarPresent } from "@/features/toolbar/presence";
import { buildCanvasMenu, offersCanvasMenu } from "./canvasMenu";
import { buildElementMenu } from "./elementMenu";
import { ContextMenu } from "./ContextMenu";
import type { MenuItem } from "./types";

const clipboard = createDesktopClipboardAdapter();

export function menuItemsFor(menu: ContextMenuState): MenuItem[] {
  const state = boardStore.store.getState();
  const editable = predicates.canEditBoard();
  if (menu.element) {
    if (state.readOnly) return [];
    const element = state.elements.find((el) => el.id === menu.element!.id) ?? menu.element;
    return buildElementMenu(element, state.selectedIds, {
      theme: useAppStore.getState().theme,
      writeText: typeof clipboard.writeText === "function" ? (text) => clipboard.writeText(text) : undefined,
    });
  }
  return buildCanvasMenu({
    editable,
    hasElements: state.elements.length > 0,
    hasSelection: state.selectedIds.length > 0,
    connectorMode: state.canvasMode === "connector-drawing",
    arrangeableCount: countArrangeable(state.elements.map((el) => el.id)),
    position: menu.canvasPosition,
  });
}

const emptyCanvasContextMenu = () => {
  const state = boardStore.store.getState();
  return offersCanvasMenu(isToolbarPresent(), predicates.canEditBoard(), state.elements.length > 0);
};

const renderContextMenu = ({ state, onClose }: { state: ContextMenuState; onClose: () => void }) => (
  <ContextMenu x={state.x} y={state.y} items={menuItemsFor(state)} onClose={onClose} />
);

const canvasProps = { renderContextMenu, emptyCanvasContextMenu, onMousePosition: trackPointer };

export const contextMenuExtension: BoardPageExtension = { id: "context-menu", useCanvasProps: () => canvasProps };
