/**
 * Making a connector curved or straight. A new curve bends to the side of
 * positive y of the line's direction, by a quarter of the stored box's
 * diagonal and at most 80 units; the box grows to hold the control point.
 * Going straight removes the control point and leaves the box.
 */
import type { ConnectorElement } from "@/elements/schema";
import type { ElementPatch } from "@/elements/document";
import { boardStore } from "@/boards/store/boardStore";

type Box = Pick<ConnectorElement, "x" | "y" | "width" | "height">;

const MAX_BEND = 80;

/** The control point a curve starts with, from the connector's stored box. */
export function initialControlPoint(box: Box): { x: number; y: number } {
  const cx = box.x + box.width / 2, cy = box.y + box.height / 2;
  const diagonal = Math.hypot(box.width, box.height) || 1;
  const bend = Math.min(0.25 * diagonal, MAX_BEND);
  return { x: cx - (box.height / diagonal) * bend, y: cy + (box.width / diagonal) * bend };
}

/** The patch that gives the connector the line type. */
export function lineTypePatch(connector: ConnectorElement, to: "straight" | "quadratic"): ElementPatch {
  if (to === "straight") return { lineType: "straight", controlPoint: undefined };
  const cp = initialControlPoint(connector);
  const x = Math.min(connector.x, cp.x), y = Math.min(connector.y, cp.y);
  return {
    lineType: "quadratic",
    controlPoint: cp,
    x,
    y,
    width: Math.max(connector.x + connector.width, cp.x) - x,
    height: Math.max(connector.y + connector.height, cp.y) - y,
  };
}

/** "Switch to Curve" / "Switch to Straight" on a connector of the open board. */
export function switchConnectorLineType(id: string, to: "straight" | "quadratic"): void {
  const state = boardStore.store.getState();
  if (state.readOnly) return;
  const connector = state.elements.find((el) => el.id === id);
  if (connector?.type !== "connector") return;
  boardStore.actions.updateElement(id, lineTypePatch(connector, to));
}
