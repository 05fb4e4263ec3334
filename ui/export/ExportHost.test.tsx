import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { boardStore } from "@/boards/store/boardStore";
import { requestBoardExport } from "@/features/toolbar/exportRequest";
import { swatch } from "./testElements";

const handleExport = vi.fn();
vi.mock("./flow", () => ({ handleExport: (...args: unknown[]) => handleExport(...args) }));

const { default: ExportHost } = await import("./ExportHost");
const { useExportRequests } = await import("./contributions");

function ExportOnRequest() {
  useExportRequests();
  return <ExportHost />;
}
const { exportDialogStore } = await import("./exportStore");

if (typeof globalThis.ResizeObserver === "undefined") {
  globalThis.ResizeObserver = class { observe() {} unobserve() {} disconnect() {} } as unknown as typeof ResizeObserver;
}

const elements = [swatch("a", { x: 0, y: 0, width: 100, height: 50 })];

beforeEach(() => {
  boardStore.store.setState({ currentBoard: { id: "b1", name: "Trip" } as never, elements });
  exportDialogStore.getState().reset();
  handleExport.mockReset();
});
afterEach(() => boardStore.store.setState({ currentBoard: null, elements: [] }));

const exportButton = () => screen.getByRole("button", { name: "Export", exact: true } as never);

describe("the export dialog on the board page", () => {
  it("opens on the board page's export request, closes after an export and keeps it open after a cancelled save dialog", async () => {
    render(<ExportOnRequest />);
    act(() => requestBoardExport({ boardName: "Trip" }));
    await screen.findByRole("dialog", { name: "Export Board" });

    handleExport.mockResolvedValueOnce({ keepModalOpen: true });
    fireEvent.click(screen.getByRole("button", { name: "2x" }));
    fireEvent.click(exportButton());
    await waitFor(() => expect(handleExport).toHaveBeenCalledTimes(1));
    const [input, options] = handleExport.mock.calls[0]!;
    expect(input).toMatchObject({ elements, boardName: "Trip", theme: expect.stringMatching(/light|dark/) });
    expect(options).toMatchObject({ scale: 2, padding: 20 });
    expect(screen.getByRole("dialog", { name: "Export Board" })).toBeTruthy();

    handleExport.mockResolvedValueOnce({ keepModalOpen: false });
    fireEvent.click(exportButton());
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());

    // Reopened: the choices are still there.
    act(() => requestBoardExport({ boardName: "Trip" }));
    await screen.findByRole("dialog", { name: "Export Board" });
    expect(screen.getByTestId("export-dimensions").textContent).toBe("280 x 180 px");
  });

  it("logs an unexpected failure and closes without a toast", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    render(<ExportOnRequest />);
    act(() => requestBoardExport({ boardName: "Trip" }));
    await screen.findByRole("dialog", { name: "Export Board" });
    handleExport.mockRejectedValueOnce("Failed to write export: No such file or directory");
    fireEvent.click(exportButton());
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(warn).toHaveBeenCalledWith(expect.stringMatching(/\[ToolbarDesktop\]$/), "export failed unexpectedly:", "Failed to write export: No such file or directory");
    warn.mockRestore();
  });

  it("closes and forgets its choices when the board closes", async () => {
    render(<ExportOnRequest />);
    act(() => requestBoardExport({ boardName: "Trip" }));
    fireEvent.click(await screen.findByRole("button", { name: "3x" }));
    act(() => boardStore.store.setState({ currentBoard: null }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(exportDialogStore.getState().choices.scale).toBe(1);
  });
});
