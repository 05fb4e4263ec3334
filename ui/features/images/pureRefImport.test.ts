import { afterEach, describe, expect, it, vi } from "vitest";
import type { Board } from "@/app/records/board";
import type { CanvasElement, ImageElement } from "@/elements/schema";
import type { ImageBackend } from "@/images/import/imageBackend";
import type { PureRefImportDeps } from "@/images/pureref/importBoard";
import { pngLikeBytes } from "@/images/pureref/testing/byteWriter";
import { writePureRef1 } from "@/images/pureref/testing/writePureRef1";
import { installFakeCore } from "@/app/testing/fakeCore";
import { createPureRefImporter, IMPORT_TEXTS, pureRefImportState, renameImportedElement, type PureRefNotifications } from "./pureRefImport";

const file = writePureRef1({
  records: [{ png: pngLikeBytes(40, 30, 1) }, { png: pngLikeBytes(20, 10, 2) }],
  items: [
    { kind: "image", id: 1, z: 1 },
    { kind: "image", id: 2, z: 2, x: 100 },
  ],
});

function notices() {
  const log: string[] = [];
  const n: PureRefNotifications = {
    success: (title, message) => log.push(`success ${title} | ${message}`),
    warning: (title, message) => log.push(`warning ${title} | ${message}`),
    error: (title, message) => log.push(`error ${title} | ${message}`),
    loading: (id, title, description) => log.push(`loading ${id} ${title}${description ? ` | ${description}` : ""}`),
    dismiss: (id) => log.push(`dismiss ${id}`),
  };
  return { n, log };
}

function fakeDeps(over: { save?: () => Promise<boolean>; beforeStore?: () => Promise<void> } = {}) {
  const listeners = new Set<(n: { imageId: string; url: string }) => void>();
  const saved: CanvasElement[][] = [];
  let n = 0;
  const backend: ImageBackend = {
    async saveImage(_bytes, { imageId }) {
      await over.beforeStore?.();
      return { url: `${imageId}.png`, width: 40, height: 30, pendingOptimization: true };
    },
    onOptimized(l) {
      listeners.add(l);
      return () => listeners.delete(l);
    },
  };
  const deps: PureRefImportDeps = {
    createBoard: async (name) => ({ id: "b1", name, createdAt: "", updatedAt: "" }),
    saveBoard: async ({ elements }) => {
      saved.push(elements);
      return (await over.save?.()) ?? true;
    },
    deleteBoard: async () => undefined,
    imageBackendFor: () => backend,
    generateId: () => `id${++n}`,
  };
  return { deps, saved, emit: (imageId: string, url: string) => [...listeners].forEach((l) => l({ imageId, url })), listening: () => listeners.size > 0 };
}

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  pureRefImportState.setState({ importing: false });
});

describe("importing a PureRef file", () => {
  it("shows progress, opens the new board and summarises what was imported", async () => {
    const { n, log } = notices();
    const fake = fakeDeps();
    const opened: Board[] = [];
    const importer = createPureRefImporter({ getDeps: () => fake.deps, notifications: n, onImported: (b) => void opened.push(b) });
    expect(await importer.importFile(file, "/boards/Mood <1>.pur")).toBe(true);
    expect(log).toEqual([
      "loading pureref-import Importing “Mood 1”",
      "loading pureref-import Importing “Mood 1” | 1 of 2 images",
      "loading pureref-import Importing “Mood 1” | 2 of 2 images",
      "success Imported “Mood 1” | 2 images.",
      "dismiss pureref-import",
    ]);
    expect(opened.map((b) => b.id)).toEqual(["b1"]);
    expect(pureRefImportState.getState().importing).toBe(false);
  });

  it("refuses a second import while one runs and leaves the first alone", async () => {
    const { n, log } = notices();
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const importer = createPureRefImporter({ getDeps: () => fakeDeps({ beforeStore: () => gate }).deps, notifications: n });
    const first = importer.importFile(file, "a.pur");
    expect(await importer.importFile(file, "b.pur")).toBe(false);
    expect(log).toContain(`error ${IMPORT_TEXTS.errorTitle} | ${IMPORT_TEXTS.busy}`);
    release();
    expect(await first).toBe(true);
  });

  it.each<[string, Uint8Array, Partial<Parameters<typeof fakeDeps>[0]>, string, boolean]>([
    ["a damaged file shows its own text", file.subarray(0, 100), {}, "This PureRef file is damaged or incomplete: it ends before the board does.", false],
    ["a board that is not written shows the plain text", file, { save: async () => false }, IMPORT_TEXTS.generic, true],
  ])("%s", async (_, bytes, over, message, logged) => {
    const { n, log } = notices();
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const importer = createPureRefImporter({ getDeps: () => fakeDeps(over).deps, notifications: n });
    expect(await importer.importFile(bytes, "a.pur")).toBe(false);
    expect(log.at(-2)).toBe(`error ${IMPORT_TEXTS.errorTitle} | ${message}`);
    expect(log.at(-1)).toBe("dismiss pureref-import");
    expect(error.mock.calls.some((c) => String(c[0]).endsWith("[usePureRefImport]") && c.includes("import failed"))).toBe(logged);
  });

  it.each([
    ["opening fails", () => Promise.reject(new Error("gone")), "success Imported “a” | 2 images."],
    [
      "the open board holds it",
      async () => ({ opened: false as const, reason: "Change the text first." }),
      "warning Imported “a” | 2 images. It is in your boards but was not opened. Change the text first.",
    ],
  ])("counts the import as done when %s, and says whether the board opened", async (_label, onImported, toast) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const core = installFakeCore();
    const { n, log } = notices();
    const importer = createPureRefImporter({ getDeps: () => fakeDeps().deps, notifications: n, onImported });
    expect(await importer.importFile(file, "a.pur")).toBe(true);
    expect(log.at(-2)).toBe(toast);
    expect(warn.mock.calls.some((c) => String(c[0]).endsWith("[usePureRefImport]") && c.includes("imported board could not be opened"))).toBe(toast.startsWith("success"));
    // The import is done either way, so a failed opening stays out of the core's log.
    expect(core.logLines()).toEqual([]);
  });

  it("names the converted file on the imported elements when a conversion finishes after the save", async () => {
    const fake = fakeDeps();
    const renames: string[] = [];
    const importer = createPureRefImporter({
      getDeps: () => fake.deps,
      // A conversion that finishes while the new board opens, before the import has ended.
      onImported: () => fake.emit("id1", "id1.webp"),
      conversions: { renameElement: (boardId, elementId, url) => void renames.push(`${boardId} ${elementId} ${url}`) },
    });
    await importer.importFile(file, "a.pur");
    const [first, second] = fake.saved[0] as ImageElement[];
    expect([first!.pendingOptimization, second!.pendingOptimization]).toEqual([true, true]);
    expect(renames).toEqual([`b1 ${first!.id} id1.webp`]);
    fake.emit("unrelated", "x.webp");
    fake.emit("id2", "id2.webp");
    expect(renames).toEqual([`b1 ${first!.id} id1.webp`, `b1 ${second!.id} id2.webp`]);
    expect(fake.listening()).toBe(false);
  });

  it("renames an image element and nothing else", () => {
    const image = { id: "i", type: "image", src: "a.png", pendingOptimization: true } as unknown as CanvasElement;
    const note = { id: "n", type: "note" } as unknown as CanvasElement;
    expect(renameImportedElement([note, image], "i", "a.webp")).toEqual([note, { ...image, src: "a.webp", pendingOptimization: false }]);
    expect(renameImportedElement([note], "n", "a.webp")).toBeNull();
  });
});

describe("choosing a file", () => {
  it.each<[string, () => Promise<{ bytes: Uint8Array; name: string } | null>, boolean, string[]]>([
    ["a cancelled picker imports nothing and keeps the dialog", async () => null, false, []],
    ["a failed pick says the file could not be read", () => Promise.reject(new Error("denied")), false, [`error ${IMPORT_TEXTS.errorTitle} | ${IMPORT_TEXTS.unreadable}`]],
    ["a picked file closes the dialog and is imported", async () => ({ bytes: file, name: "x.pur" }), true, ["success Imported “x” | 2 images."]],
  ])("%s", async (_, pickFile, closed, expected) => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { n, log } = notices();
    const importer = createPureRefImporter({ getDeps: () => fakeDeps().deps, notifications: n, pickFile });
    const onPicked = vi.fn();
    await importer.chooseFileAndImport(onPicked);
    expect(onPicked).toHaveBeenCalledTimes(closed ? 1 : 0);
    expect(log.filter((l) => !l.startsWith("loading") && !l.startsWith("dismiss"))).toEqual(expected);
  });
});
