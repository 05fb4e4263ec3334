/**
 * Drawing connectors (two presses in connector-drawing mode, or one press
 * dragged from the start to the end and released there) and dragging a
 * selected connector's start, end or control handle. Endpoints snap to the
 * nearest anchor within 20 screen pixels; the stored bounds are written when
 * a connector is created and when a handle is released. Before the first
 * press the preview point follows the pointer, so an image's face anchors
 * show where a connector would start.
 */
import type { CanvasElement, ConnectorElement, ConnectorEndpoint } from "@/elements/schema";
import { connectorBounds, endpointFromSnap, findNearestAnchor, lookupFor, resolveConnector, type AnchorSnap } from "@/elements/anchors";
import { nextZIndex, newId } from "@/elements/create";
import type { BoardDocument } from "@/elements/document";
import type { CanvasTool } from "../interaction";
import type { ConnectorOverlay } from "../render/frame";

const SNAP_PX = 20;
const HANDLE_PX = 8;
/** A press that travels this far (CSS pixels) before its release draws the connector to the release point. */
const DRAG_DRAW_PX = 4;

type Handle = "start" | "end" | "control";

export interface ConnectorTool extends CanvasTool {
  isDrawingMode(): boolean;
  setDrawingMode(on: boolean): void;
  cancelDraw(): void;
  overlay(): ConnectorOverlay;
  /** The control point being dragged, drawn in place of the stored one. */
  controlPointOverride(): { id: string; point: { x: number; y: number } } | null;
}

export function createConnectorTool(doc: BoardDocument, getZoom: () => number, onModeChange: (on: boolean) => void = () => {}): ConnectorTool {
  let mode = false;
  let drawing: { start: ConnectorEndpoint; startPoint: { x: number; y: number } } | null = null;
  let preview: { x: number; y: number } | null = null;
  let hovered: AnchorSnap | null = null;
  let edit: { id: string; handle: Handle; point: { x: number; y: number } } | null = null;
  /** The client point of the press that started the current drawing, until its release. */
  let startPress: { clientX: number; clientY: number } | null = null;

  const snapAt = (x: number, y: number) => findNearestAnchor(x, y, doc.getState().elements, SNAP_PX / getZoom());
  const setMode = (on: boolean) => {
    if (!on) {
      drawing = null;
      preview = null;
      hovered = null;
      startPress = null;
    }
    if (mode !== on) {
      mode = on;
      onModeChange(on);
    }
  };

  const tryStartDrag = (connector: ConnectorElement, x: number, y: number): boolean => {
    const path = resolveConnector(connector, lookupFor(doc.getState().elements));
    if (!path) return false;
    const r = HANDLE_PX / getZoom();
    const near = (p: { x: number; y: number }) => Math.hypot(p.x - x, p.y - y) <= r;
    let handle: Handle | null = null;
    if (near(path.start)) handle = "start";
    else if (near(path.end)) handle = "end";
    else if (connector.lineType === "quadratic" && connector.controlPoint && near(connector.controlPoint)) handle = "control";
    if (!handle) return false;
    // The drag starts at the handle itself, so a press without a move puts it back where it was.
    const at = handle === "start" ? path.start : handle === "end" ? path.end : connector.controlPoint!;
    edit = { id: connector.id, handle, point: { x: at.x, y: at.y } };
    return true;
  };

  /** The end click (or release) of a drawing: adds the connector and leaves the mode. */
  const finishDrawing = (start: ConnectorEndpoint, x: number, y: number) => {
    const state = doc.getState();
    const base = { startEndpoint: start, endEndpoint: endpointFromSnap(snapAt(x, y), x, y) };
    const box = connectorBounds(base, state.elements);
    doc.addElement({ id: newId(), type: "connector", ...box, rotation: 0, zIndex: nextZIndex(state.elements), ...base } as CanvasElement);
    setMode(false);
  };

  return {
    id: "connector",
    isDrawingMode: () => mode,
    setDrawingMode: setMode,
    cancelDraw() {
      if (drawing) {
        drawing = null;
        preview = null;
        startPress = null;
      } else setMode(false);
    },
    onPointerDown(input) {
      const { x, y } = input.world;
      const state = doc.getState();
      if (mode && !state.readOnly) {
        if (drawing) {
          finishDrawing(drawing.start, x, y);
          return true;
        }
        const snap = snapAt(x, y);
        const point = snap ? { x: snap.anchor.x, y: snap.anchor.y } : { x, y };
        drawing = { start: endpointFromSnap(snap, x, y), startPoint: point };
        preview = point;
        startPress = { clientX: input.clientX, clientY: input.clientY };
        return true;
      }
      if (state.readOnly) return false;
      for (const el of state.elements) {
        if (el.type === "connector" && state.selectedIds.includes(el.id) && tryStartDrag(el, x, y)) return true;
      }
      return false;
    },
    onPointerMove(input) {
      const { x, y } = input.world;
      if (edit) {
        edit = { ...edit, point: { x, y } };
        hovered = edit.handle === "control" ? null : snapAt(x, y);
        return;
      }
      hovered = snapAt(x, y);
      preview = drawing && hovered ? { x: hovered.anchor.x, y: hovered.anchor.y } : { x, y };
    },
    onPointerUp(input, api, cancelled) {
      const press = startPress;
      startPress = null;
      if (drawing && press && !cancelled && Math.hypot(input.clientX - press.clientX, input.clientY - press.clientY) >= DRAG_DRAW_PX) {
        finishDrawing(drawing.start, input.world.x, input.world.y);
        api.requestRender();
        return;
      }
      if (!edit) return;
      const { id, handle, point } = edit;
      edit = null;
      const state = doc.getState();
      const connector = state.elements.find((e) => e.id === id);
      if (connector?.type !== "connector") {
        hovered = null;
        return;
      }
      const patch: Record<string, unknown> =
        handle === "control" ? { controlPoint: point }
        : { [handle === "start" ? "startEndpoint" : "endEndpoint"]: endpointFromSnap(snapAt(point.x, point.y), point.x, point.y) };
      const next = { ...connector, ...patch } as ConnectorElement;
      doc.updateElement(id, { ...patch, ...connectorBounds(next, state.elements) });
      hovered = null;
      api.requestRender();
    },
    onHover(input) {
      if (!mode) return;
      const { x, y } = input.world;
      hovered = snapAt(x, y);
      preview = drawing && hovered ? { x: hovered.anchor.x, y: hovered.anchor.y } : { x, y };
    },
    hoverCursor: () => (mode ? "crosshair" : null),
    controlPointOverride: () => (edit?.handle === "control" ? { id: edit.id, point: edit.point } : null),
    overlay: () => ({
      showAnchors: mode || (edit !== null && edit.handle !== "control"),
      previewFrom: drawing ? drawing.startPoint : null,
      previewPoint: edit ? edit.point : preview,
      hovered: hovered ? { elementId: hovered.element.id, anchor: hovered.anchor.name } : null,
    }),
  };
}
