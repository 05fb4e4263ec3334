import { afterEach, describe, expect, it, vi } from "vitest";
import { createStorageService } from "./storageService";
import { installFakeCore } from "../testing/fakeCore";

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const ID = "3f1c2b8e-1d2c-4a5b-9c8d-7e6f5a4b3c2d";
const board = (over: Record<string, unknown> = {}) => ({ id: ID, name: "Moods", createdAt: "t", updatedAt: "t", ...over });

describe("storage service checks", () => {
  it.each([
    ["a name of zero-width characters", "\u200B\u200D\uFEFF", "Board name validation failed: Board name cannot be blank"],
    ["an empty name", "", "Board name validation failed: Board name is required"],
    ["a name with <", "a<b", "Board name validation failed: Board name cannot contain < or > characters"],
    ["a name of 101 code points", "😀".repeat(101), "Board name validation failed: Board name must be 100 characters or less"],
  ])("createBoard refuses %s before any command", async (_label, name, message) => {
    const core = installFakeCore({ create_board: () => board() });
    await expect(createStorageService().createBoard(name)).rejects.toThrow(message);
    expect(core.commandCalls()).toEqual([]);
  });

  it("refuses ids that are not UUIDs, naming the parent when it is the parent", async () => {
    const core = installFakeCore();
    const storage = createStorageService();
    await expect(storage.getBoard("../etc")).rejects.toThrow("Invalid board ID: Invalid UUID");
    await expect(storage.updateBoardParent(ID, "nope")).rejects.toThrow("Invalid parent board ID: Invalid UUID");
    await expect(storage.saveBoard({ board: board({ name: "a>b" }), elements: [] })).rejects.toThrow("Board name validation failed");
    expect(core.commandCalls()).toEqual([]);
  });

  it("sends the commands' arguments, template flag and sibling keys as the core reads them", async () => {
    const core = installFakeCore({
      create_board: () => board(),
      set_board_placement: () => null,
      save_elements_patch: () => true,
      update_board_parent: () => null,
    });
    const storage = createStorageService();
    await storage.createBoard("Moods");
    await storage.createBoard("Template", { isTemplate: true });
    await storage.setBoardPlacement({ boardId: ID, parentId: null, sortKey: "a0" });
    await storage.saveElementsPatch({ board: board(), changed: [], removedIds: ["x"] });
    await storage.updateBoardParent(ID, null);
    expect(core.commandCalls().map((c) => [c.name, c.body])).toEqual([
      ["create_board", { name: "Moods" }],
      ["create_board", { name: "Template", isTemplate: true }],
      ["set_board_placement", { boardId: ID, parentId: null, sortKey: "a0", siblingKeys: [] }],
      ["save_elements_patch", { board: board(), changed: [], removedIds: ["x"], viewport: null }],
      ["update_board_parent", { boardId: ID, parentId: null }],
    ]);
  });

  it("logs a refused command and re-throws the core's text unchanged", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const core = installFakeCore({ list_boards: () => { throw "Board index migration failed: disk full"; } });
    await expect(createStorageService().listBoards()).rejects.toMatchObject({ name: "CoreError", message: "Board index migration failed: disk full" });
    await new Promise((r) => setTimeout(r, 0));
    const lines = core.logLines().map((l) => l.message);
    expect(lines[0]).toMatch(/^\[Storage\] Failed to list boards/);
    expect(lines[1]).toBe("[Storage] Data migration failed. Please check logs or restore from backup.");
  });
});
