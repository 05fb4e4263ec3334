/**
 * Connects the connector tool of the canvas to a board store: the store's
 * `canvasMode` and the tool's drawing mode follow each other (the toolbar,
 * the J shortcut and the menu switch the store; creating a connector or
 * Escape switches the tool), and Escape cancels a drawing.
 */
import { createConnectorTool, type ConnectorTool } from "@/canvas/tools/connectorTool";
import type { BoardStore } from "@/boards/store/boardStore";
import type { OverlayState } from "@/canvas/render/frame";

export interface ConnectorBinding {
  tool: ConnectorTool;
  overlayState(): Partial<OverlayState>;
  /** Escape: drops a drawing under way, else leaves connector mode. Answers whether it acted. */
  escape(): boolean;
  dispose(): void;
}

const DRAWING = "connector-drawing";

export function bindConnectorTool(board: Pick<BoardStore, "store" | "document">): ConnectorBinding {
  const tool = createConnectorTool(board.document, () => board.store.getState().viewport.zoom, (on) => {
    const mode = on ? DRAWING : "default";
    if (board.store.getState().canvasMode !== mode) board.store.setState({ canvasMode: mode });
  });
  tool.setDrawingMode(board.store.getState().canvasMode === DRAWING);
  // Loading or clearing a board resets the mode, which also drops a drawing under way.
  const unsubscribe = board.store.subscribe((state, previous) => {
    if (state.canvasMode !== previous.canvasMode) tool.setDrawingMode(state.canvasMode === DRAWING);
  });
  return {
    tool,
    overlayState: () => ({ connector: tool.overlay() }),
    escape() {
      if (!tool.isDrawingMode()) return false;
      tool.cancelDraw();
      return true;
    },
    dispose: unsubscribe,
  };
}
