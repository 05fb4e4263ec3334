// The menu of a right click on empty canvas: the tools (creating exactly at
// the clicked point), the board-wide arrange requests and Export.
import { elementKindIcons } from "@/app/design/Icon";
import { elementActionIcons } from "@/app/design/elementActionIcons";
import { dispatchArrange } from "@/features/actions/registry";
import { TOOLS, dispatchToolbarTool } from "@/features/actions/tools";
import type { Point } from "@/features/actions/types";
import type { MenuItem } from "./types";

export interface CanvasMenuContext {
  editable: boolean;
  hasElements: boolean;
  hasSelection: boolean;
  connectorMode: boolean;
  /** Arrangeable elements on the whole board. */
  arrangeableCount: number;
  /** The clicked canvas point. */
  position: Point;
}

/** Whether a right click on empty canvas opens the menu at all. */
export function offersCanvasMenu(toolbarPresent: boolean, editable: boolean, hasElements: boolean): boolean {
  return toolbarPresent && (editable || hasElements);
}

export function buildCanvasMenu(ctx: CanvasMenuContext): MenuItem[] {
  const items: MenuItem[] = [];
  if (ctx.editable) {
    for (const tool of TOOLS) {
      if (tool.kind === "toggle") {
        items.push({
          label: ctx.connectorMode ? `${tool.label} (on)` : tool.label,
          icon: elementKindIcons[tool.id],
          action: () => dispatchToolbarTool({ toolId: tool.id }),
        });
      } else {
        items.push({
          label: `Add ${tool.label}`,
          icon: elementKindIcons[tool.id],
          action: () => dispatchToolbarTool({ toolId: tool.id, position: ctx.position }),
        });
      }
    }
    if (!ctx.hasSelection && !ctx.connectorMode && ctx.arrangeableCount >= 2) {
      items.push(
        { label: "Auto-arrange board", icon: elementActionIcons.autoArrange, separator: true, action: () => dispatchArrange({ mode: "auto-arrange", scope: "board" }) },
        { label: "Spread out board", icon: elementActionIcons.spread, action: () => dispatchArrange({ mode: "spread", scope: "board" }) },
        { label: "Shuffle layout", icon: elementActionIcons.shuffle, action: () => dispatchArrange({ mode: "auto-arrange", scope: "board", shuffle: true }) },
      );
    }
  }
  if (ctx.hasElements) {
    items.push({ label: "Export", icon: elementKindIcons.export, separator: items.length > 0, action: () => dispatchToolbarTool({ toolId: "export" }) });
  }
  return items;
}
