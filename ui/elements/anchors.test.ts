import { describe, expect, it } from "vitest";
import { parseElements } from "./schema";
import { anchorPosition, connectorBounds, edgeAnchors, faceAnchors, findNearestAnchor } from "./anchors";

const [note, image] = parseElements([
  { id: "n", type: "note", x: 0, y: 0, width: 200, height: 100, rotation: 0, zIndex: 1, title: "", content: "" },
  { id: "i", type: "image", x: 400, y: 0, width: 160, height: 160, rotation: 0, zIndex: 2, src: "s", originalWidth: 1, originalHeight: 1 },
]) as [any, any];

describe("anchors", () => {
  it.each([
    ["top-left", note, { x: 50, y: 0 }],
    ["left-4", note, { x: 0, y: 25 }],
    ["face-8-8", image, { x: 480, y: 80 }],
    ["misspelt", note, { x: 100, y: 50 }],
  ])("%s resolves", (anchor, el, expected) => {
    expect(anchorPosition(el, anchor)).toEqual(expected);
  });

  it("offers 60 edge and 225 face anchors on images, 12 elsewhere", () => {
    expect([edgeAnchors(image).length, faceAnchors(image).length, edgeAnchors(note).length, faceAnchors(note).length]).toEqual([60, 225, 12, 0]);
  });

  it("snaps strictly within the distance, nearest first", () => {
    expect(findNearestAnchor(100, -5, [note, image], 20)?.anchor).toEqual({ name: "top-center", x: 100, y: 0 });
    expect(findNearestAnchor(100, -20, [note, image], 20)).toBeNull();
    expect(findNearestAnchor(482, 82, [note, image], 20)?.anchor.name).toBe("face-8-8");
  });

  it("stores the connector box grown by 4, at least 1 × 1", () => {
    const free = (x: number, y: number) => ({ kind: "free" as const, x, y });
    expect(connectorBounds({ startEndpoint: free(10, 10), endEndpoint: free(10, 10) }, [])).toEqual({ x: 6, y: 6, width: 8, height: 8 });
    expect(connectorBounds({ startEndpoint: { kind: "attached", elementId: "n", anchor: "right-center" }, endEndpoint: free(300, 0), controlPoint: { x: 250, y: -100 } }, [note]))
      .toEqual({ x: 196, y: -104, width: 108, height: 158 });
    expect(connectorBounds({ startEndpoint: { kind: "attached", elementId: "gone", anchor: "top-left" }, endEndpoint: { kind: "attached", elementId: "gone", anchor: "top-left" } }, [])).toEqual({ x: 0, y: 0, width: 1, height: 1 });
  });
});
