// The connector tool on the board page: drawing and handle dragging, the
// anchor dots, preview line and handles, the dragged control point, and
// Escape in connector mode.
import { useEffect } from "react";
import { boardStore } from "@/boards/store/boardStore";
import type { BoardPageExtension } from "@/boards/page/extensions";
import { bindConnectorTool } from "./binding";

const binding = bindConnectorTool(boardStore);
const tools = [binding.tool];

const isTyping = (target: EventTarget | null) =>
  target instanceof HTMLElement && (target.tagName === "INPUT" || target.tagName === "TEXTAREA" || target.isContentEditable);

function ConnectorKeys() {
  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || isTyping(e.target)) return;
      binding.escape();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);
  return null;
}

export const connectorsExtension: BoardPageExtension = {
  id: "connectors",
  useCanvasProps: () => ({
    tools,
    overlayState: binding.overlayState,
    controlPointOverride: binding.tool.controlPointOverride,
  }),
  Overlay: ConnectorKeys,
};
