import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";

const opening = vi.hoisted(() => ({ resolve: (_: unknown) => {} }));
vi.mock("../runtime", async (importOriginal) => {
  const actual = await importOriginal<typeof import("../runtime")>();
  return {
    ...actual,
    boards: {
      ...actual.boards,
      startUp: vi.fn(async () => {}),
      createNewBoard: vi.fn(async (name: string) => ({ id: `id-${name}`, name })),
      loadBoardData: vi.fn(() => new Promise((resolve) => (opening.resolve = resolve))),
    },
  };
});

import { AdapterProvider } from "@/app/platform/AdapterProvider";
import { createPlatformAdapters } from "@/app/platform/createPlatformAdapters";
import { installFakeCore } from "@/app/testing/fakeCore";
import { BoardSidebar } from "./BoardSidebar";

describe("the new-board field", () => {
  it("stays open for the next board while the board just created is still opening", async () => {
    installFakeCore();
    render(
      <AdapterProvider adapters={createPlatformAdapters()}>
        <BoardSidebar variant="docked" />
      </AdapterProvider>,
    );
    fireEvent.click(screen.getByTestId("new-board"));
    const field = screen.getByLabelText("New board name");
    fireEvent.change(field, { target: { value: "First" } });
    await act(async () => fireEvent.keyDown(field, { key: "Enter" }));

    // The first board is created and still opening when the user asks for a second one.
    fireEvent.click(screen.getByTestId("new-board"));
    fireEvent.change(screen.getByLabelText("New board name"), { target: { value: "Second" } });
    await act(async () => opening.resolve({ opened: true }));

    expect((screen.getByLabelText("New board name") as HTMLInputElement).value).toBe("Second");
  });
});
