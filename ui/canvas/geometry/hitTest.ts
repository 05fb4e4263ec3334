/**
 * Which element lies under a world point. Hit order: zIndex descending, ties
 * by list position descending. Connectors are hit within 5 screen pixels of
 * their line; the first other element containing the point ends the search,
 * unless a connector collected above it is nearer.
 */
import type { CanvasElement } from "@/elements/schema";
import { lookupFor } from "@/elements/anchors";
import { containsPoint, distanceToConnector } from "./bounds";
import { sceneIndexFor } from "./sceneIndex";

export const CONNECTOR_HIT_PX = 5;

export function getElementAtPosition(x: number, y: number, elements: readonly CanvasElement[], zoom = 1): CanvasElement | null {
  if (elements.length === 0) return null;
  const index = sceneIndexFor(elements);
  const tolerance = CONNECTOR_HIT_PX / zoom;
  const candidates = [...index.spatial.query({ x: x - tolerance, y: y - tolerance, width: 2 * tolerance, height: 2 * tolerance })];
  candidates.sort((a, b) => index.hitRank.get(a)! - index.hitRank.get(b)!);
  const lookup = lookupFor(elements);
  const p = { x, y };
  let nearest: CanvasElement | null = null;
  let nearestDistance = Infinity;
  for (const el of candidates) {
    if (el.type === "connector") {
      const d = distanceToConnector(el, p, lookup);
      if (d <= tolerance && (nearest === null || d < nearestDistance - 0.001)) {
        nearest = el;
        nearestDistance = d;
      }
      continue;
    }
    if (containsPoint(el, p)) return nearest ?? el;
  }
  return nearest;
}
