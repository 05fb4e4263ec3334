/**
 * Connector anchors and endpoint resolution: where an attached endpoint sits
 * on its element (fractions of the element's rectangle, turned with the
 * element's rotation) and the connector's drawn points.
 */
import { NAMED_ANCHORS, type CanvasElement, type ConnectorElement, type ConnectorEndpoint } from "./schema";

export interface Point {
  x: number;
  y: number;
}

const NAMED_FRACTIONS: Record<string, [number, number]> = {
  "top-left": [0.25, 0], "top-center": [0.5, 0], "top-right": [0.75, 0],
  "right-top": [1, 0.25], "right-center": [1, 0.5], "right-bottom": [1, 0.75],
  "bottom-right": [0.75, 1], "bottom-center": [0.5, 1], "bottom-left": [0.25, 1],
  "left-bottom": [0, 0.75], "left-center": [0, 0.5], "left-top": [0, 0.25],
};
const SIDE = /^(top|right|bottom|left)-([1-9]|1[0-5])$/;
const FACE = /^face-([1-9]|1[0-5])-([1-9]|1[0-5])$/;

export function anchorFraction(anchor: string): [number, number] {
  const named = NAMED_FRACTIONS[anchor];
  if (named) return named;
  const side = SIDE.exec(anchor);
  if (side) {
    const f = Number(side[2]) / 16;
    switch (side[1]) {
      case "top": return [f, 0];
      case "right": return [1, f];
      case "bottom": return [f, 1];
      default: return [0, f];
    }
  }
  const face = FACE.exec(anchor);
  if (face) return [Number(face[1]) / 16, Number(face[2]) / 16];
  return [0.5, 0.5];
}

export function rotatePoint(p: Point, center: Point, degrees: number): Point {
  if (!degrees) return p;
  const r = (degrees * Math.PI) / 180;
  const cos = Math.cos(r), sin = Math.sin(r);
  const dx = p.x - center.x, dy = p.y - center.y;
  return { x: center.x + dx * cos - dy * sin, y: center.y + dx * sin + dy * cos };
}

export function anchorPosition(element: CanvasElement, anchor: string): Point {
  const [fx, fy] = anchorFraction(anchor);
  const p = { x: element.x + fx * element.width, y: element.y + fy * element.height };
  const center = { x: element.x + element.width / 2, y: element.y + element.height / 2 };
  return rotatePoint(p, center, element.rotation);
}

/** The edge anchors an element offers: named ones, plus side anchors for images. */
export function edgeAnchors(element: CanvasElement): string[] {
  if (element.type === "connector") return [];
  const names: string[] = [...NAMED_ANCHORS];
  if (element.type === "image") {
    for (const side of ["top", "right", "bottom", "left"]) {
      for (let n = 1; n <= 15; n++) if (n % 4 !== 0) names.push(`${side}-${n}`);
    }
  }
  return names;
}

export function faceAnchors(element: CanvasElement): string[] {
  if (element.type !== "image") return [];
  const names: string[] = [];
  for (let n = 1; n <= 15; n++) for (let m = 1; m <= 15; m++) names.push(`face-${n}-${m}`);
  return names;
}

export type ElementLookup = (id: string) => CanvasElement | undefined;

export function resolveEndpoint(endpoint: ConnectorEndpoint, lookup: ElementLookup): Point | null {
  if (endpoint.kind === "free") return { x: endpoint.x, y: endpoint.y };
  const target = lookup(endpoint.elementId);
  if (!target || target.type === "connector") return null;
  return anchorPosition(target, endpoint.anchor);
}

export interface ConnectorPath {
  start: Point;
  end: Point;
  control: Point | null;
}

export function resolveConnector(connector: ConnectorElement, lookup: ElementLookup): ConnectorPath | null {
  const start = resolveEndpoint(connector.startEndpoint, lookup);
  const end = resolveEndpoint(connector.endEndpoint, lookup);
  if (!start || !end) return null;
  const control = connector.lineType === "quadratic" && connector.controlPoint ? connector.controlPoint : null;
  return { start, end, control };
}

/** Lazily built id map per element list (by identity), shared by renderer and hit test. */
const lookups = new WeakMap<readonly CanvasElement[], Map<string, CanvasElement>>();
export function lookupFor(elements: readonly CanvasElement[]): ElementLookup {
  return (id) => {
    let map = lookups.get(elements);
    if (!map) {
      map = new Map(elements.map((el) => [el.id, el]));
      lookups.set(elements, map);
    }
    return map.get(id);
  };
}

/** The anchors an element offers for snapping: named ones, plus side and face anchors for images. */
export function snapAnchors(element: CanvasElement): string[] {
  return element.type === "image" ? [...edgeAnchors(element), ...faceAnchors(element)] : edgeAnchors(element);
}

export interface AnchorSnap {
  element: CanvasElement;
  anchor: { name: string; x: number; y: number };
}

/** The nearest anchor strictly within `maxDistance` (first of equals wins), or null. */
export function findNearestAnchor(x: number, y: number, elements: readonly CanvasElement[], maxDistance: number): AnchorSnap | null {
  let best: AnchorSnap | null = null;
  let bestDistance = maxDistance;
  for (const element of elements) {
    if (element.type === "connector") continue;
    for (const name of snapAnchors(element)) {
      const p = anchorPosition(element, name);
      const d = Math.hypot(p.x - x, p.y - y);
      if (d < bestDistance) {
        bestDistance = d;
        best = { element, anchor: { name, x: p.x, y: p.y } };
      }
    }
  }
  return best;
}

export function endpointFromSnap(snap: AnchorSnap | null, x: number, y: number): ConnectorEndpoint {
  return snap ? { kind: "attached", elementId: snap.element.id, anchor: snap.anchor.name } : { kind: "free", x, y };
}

/** Stored bounds: the resolved points (and control point) grown by 4, at least 1 × 1. */
export function connectorBounds(connector: Pick<ConnectorElement, "startEndpoint" | "endEndpoint" | "lineType" | "controlPoint">, elements: readonly CanvasElement[]): { x: number; y: number; width: number; height: number } {
  const lookup = lookupFor(elements);
  const pts = [resolveEndpoint(connector.startEndpoint, lookup), resolveEndpoint(connector.endEndpoint, lookup), connector.controlPoint ?? null]
    .filter((p): p is Point => p !== null);
  if (pts.length === 0) return { x: 0, y: 0, width: 1, height: 1 };
  const xs = pts.map((p) => p.x), ys = pts.map((p) => p.y);
  const x = Math.min(...xs) - 4, y = Math.min(...ys) - 4;
  return { x, y, width: Math.max(1, Math.max(...xs) + 4 - x), height: Math.max(1, Math.max(...ys) + 4 - y) };
}
