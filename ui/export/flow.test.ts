import { describe, expect, it, vi } from "vitest";
import { handleExport, type ExportFlowDeps } from "./flow";
import { optionsFromChoices, INITIAL_CHOICES } from "./options";
import { swatch } from "./testElements";

const elements = [swatch("a", { x: 0, y: 0, width: 100, height: 50 })];
const imageCache = new Map();
const input = { elements, theme: "dark" as const, imageCache, boardName: "Mood/Board" };

function fakeDeps(pick: string | null, overrides: Partial<ExportFlowDeps> = {}) {
  const calls: unknown[][] = [];
  const deps: ExportFlowDeps = {
    shell: {
      pickExportPath: vi.fn(async (defaultName: string, extension: string) => {
        calls.push(["pickExportPath", defaultName, extension]);
        return pick;
      }),
      saveExportFile: vi.fn(async (bytes: Uint8Array, encodedPath: string) => {
        calls.push(["saveExportFile", bytes, encodedPath]);
        return null;
      }),
    },
    exportAsImage: vi.fn(async () => new Blob([new Uint8Array([1, 2, 3])], { type: "image/png" })),
    exportAsPdf: vi.fn(async () => new Blob(["%PDF-"], { type: "application/pdf" })),
    notifySuccess: vi.fn(),
    notifyError: vi.fn(),
    setExporting: vi.fn(),
    ...overrides,
  };
  return { deps, calls };
}

describe("the export flow", () => {
  it("asks for a path, renders, and writes the bytes to that path", async () => {
    const { deps, calls } = fakeDeps("/home/me/Mood_Board.jpg");
    const options = optionsFromChoices({ ...INITIAL_CHOICES, format: "jpeg", qualityPercent: 80, scale: 2 });
    expect(await handleExport(input, options, deps)).toEqual({ keepModalOpen: false });

    expect(calls[0]).toEqual(["pickExportPath", "Mood_Board.jpg", "jpg"]);
    expect(deps.exportAsImage).toHaveBeenCalledWith(elements, {
      theme: "dark", imageCache, scale: 2, padding: 20, transparent: false, includeGrid: false, format: "jpeg", quality: 0.8,
    });
    const [name, body, encodedPath] = calls[1]!;
    expect(name).toBe("saveExportFile");
    expect(body).toEqual(new Uint8Array([1, 2, 3]));
    expect(encodedPath).toBe(btoa("/home/me/Mood_Board.jpg"));
    expect(deps.notifySuccess).toHaveBeenCalledWith("Export Complete", "Saved as Mood_Board.jpg");
    expect(vi.mocked(deps.setExporting).mock.calls).toEqual([[true], [false]]);
  });

  it("exports PDF without format or quality and names a path ending in a separator after the default name", async () => {
    const { deps, calls } = fakeDeps("/home/me/");
    await handleExport({ ...input, boardName: "" }, optionsFromChoices({ ...INITIAL_CHOICES, format: "pdf", includeGrid: true }), deps);
    expect(calls[0]!.slice(1)).toEqual(["Untitled Board.pdf", "pdf"]);
    expect(deps.exportAsPdf).toHaveBeenCalledWith(elements, { theme: "dark", imageCache, scale: 1, padding: 20, transparent: false, includeGrid: true });
    expect(deps.exportAsImage).not.toHaveBeenCalled();
    expect(deps.notifySuccess).toHaveBeenCalledWith("Export Complete", "Saved as Untitled Board.pdf");
  });

  it("keeps the dialog open and draws nothing when the save dialog is cancelled", async () => {
    const { deps, calls } = fakeDeps(null);
    expect(await handleExport(input, optionsFromChoices(INITIAL_CHOICES), deps)).toEqual({ keepModalOpen: true });
    expect(calls).toHaveLength(1);
    expect(deps.exportAsImage).not.toHaveBeenCalled();
    expect(deps.notifySuccess).not.toHaveBeenCalled();
  });

  it("tells the user when there is nothing to export, and writes nothing", async () => {
    const { deps, calls } = fakeDeps("/tmp/a.png", { exportAsImage: vi.fn(async () => null) });
    expect(await handleExport(input, optionsFromChoices(INITIAL_CHOICES), deps)).toEqual({ keepModalOpen: false });
    expect(deps.notifyError).toHaveBeenCalledWith("Export Failed", "No elements to export");
    expect(calls.map((c) => c[0])).toEqual(["pickExportPath"]);
  });

  it("passes failures up: a rendering failure presents no path, a refused write shows no success", async () => {
    const broken = fakeDeps("/tmp/a.png", { exportAsImage: vi.fn(async () => Promise.reject(new Error("Failed to render board to canvas"))) });
    await expect(handleExport(input, optionsFromChoices(INITIAL_CHOICES), broken.deps)).rejects.toThrow("Failed to render board to canvas");
    expect(broken.calls.map((c) => c[0])).toEqual(["pickExportPath"]);
    expect(vi.mocked(broken.deps.setExporting).mock.calls).toEqual([[true], [false]]);

    const refusal = "Export path was not issued by the save dialog; re-open the export dialog";
    const refused = fakeDeps("/tmp/a.png");
    vi.mocked(refused.deps.shell.saveExportFile).mockRejectedValueOnce(refusal);
    await expect(handleExport(input, optionsFromChoices(INITIAL_CHOICES), refused.deps)).rejects.toBe(refusal);
    expect(refused.deps.notifySuccess).not.toHaveBeenCalled();
  });
});
