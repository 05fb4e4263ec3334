import { describe, expect, it, vi } from "vitest";
import { render } from "@testing-library/react";
import * as transport from "@/app/platform/transport";
import { SharedWithMe, toSharedBoardData } from "./SharedWithMe";

describe("shared boards", () => {
  it("turns the cloud rows into board data, leaving out connectors and letting the kind's data win", () => {
    const data = toSharedBoardData({
      board: { id: "b", name: "Theirs", updatedAt: "2026-01-01T00:00:00+00:00", syncVersion: 4, cloudId: null, userId: "u", zoom: 2, panX: null, panY: 3 },
      elements: [
        { id: "n", elementType: "note", x: 1, y: 2, width: 3, height: 4, rotation: 0, zIndex: 1, syncVersion: 2, data: { content: "hi", x: 9 } },
        { id: "c", elementType: "connector", x: 0, y: 0, width: 1, height: 1, rotation: 0, zIndex: 2, data: {} },
      ],
    });
    expect(data.board).toMatchObject({ id: "b", createdAt: "2026-01-01T00:00:00+00:00", cloudId: "b", synced: true, syncVersion: 4 });
    expect(data.elements).toEqual([{ id: "n", type: "note", x: 9, y: 2, width: 3, height: 4, rotation: 0, zIndex: 1, locked: undefined, syncVersion: 2, synced: true, content: "hi" }]);
    expect(data.viewport).toEqual({ zoom: 2, panX: 0, panY: 3 });
    expect(toSharedBoardData({ board: { id: "b", name: "n", updatedAt: "t", zoom: null }, elements: [] }).viewport).toBeUndefined();
  });

  it("asks for nothing and shows nothing while signed out", () => {
    const invoke = vi.spyOn(transport, "invoke");
    const { container } = render(<SharedWithMe />);
    expect(container.innerHTML).toBe("");
    expect(invoke).not.toHaveBeenCalled();
  });
});
