import { afterEach, describe, expect, it } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { AdapterProvider } from "@/app/platform/AdapterProvider";
import type { PlatformAdapters } from "@/app/platform/adapters/types";
import { boardStore } from "@/boards/store/boardStore";
import { ColumnAddMenu } from "./ColumnAddMenu";
import { columnHover, openColumnAddMenu } from "./columnTool";

const column = { id: "col", type: "column", x: 0, y: 0, width: 400, height: 600, rotation: 0, zIndex: 1, title: "C", children: [], padding: 16, titleFontSize: 18 };
const adapters = { dialog: { openFiles: async () => null } } as unknown as PlatformAdapters;

afterEach(() => {
  columnHover.setState({ addMenu: null });
  boardStore.reset();
});

describe("column add menu", () => {
  it("offers Note, Todo, Link and Image, and Note adds a child", () => {
    boardStore.actions.setElements([column]);
    render(<AdapterProvider adapters={adapters}><ColumnAddMenu /></AdapterProvider>);
    act(() => openColumnAddMenu("col", 10, 20));
    const items = screen.getAllByRole("menuitem").map((item) => item.textContent);
    expect(items).toEqual(["Note", "Todo", "Link", "Image"]);
    fireEvent.click(screen.getByRole("menuitem", { name: "Note" }));
    const col = boardStore.document.getState().elements.find((e) => e.id === "col") as { children: string[] };
    expect(col.children).toHaveLength(1);
    expect(columnHover.getState().addMenu).toBeNull();
  });

  it("shows nothing for a locked column", () => {
    boardStore.actions.setElements([{ ...column, locked: true }]);
    render(<AdapterProvider adapters={adapters}><ColumnAddMenu /></AdapterProvider>);
    act(() => openColumnAddMenu("col", 10, 20));
    expect(screen.queryAllByRole("menuitem")).toEqual([]);
  });
});
