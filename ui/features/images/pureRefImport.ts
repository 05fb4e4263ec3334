// The PureRef import as the user meets it: one import at a time in the whole
// application, a loading toast that counts the stored pictures, a summary
// toast of what changed, one error toast with the failure's own text, and
// the follow-up of background conversions that finish after the board was
// saved (so the imported elements name the converted files).
import { createStore } from "zustand/vanilla";
import type { Board } from "@/app/records/board";
import type { CanvasElement } from "@/elements/schema";
import type { ImageBackend } from "@/images/import/imageBackend";
import type { PureRefImportDeps, PureRefImportResult } from "@/images/pureref/importBoard";
import { createLogger } from "@/app/platform/logger";

const log = createLogger({ module: "usePureRefImport" });
// A board that was imported but could not be opened is still imported: the
// user sees the success, and the failure stays in the page's console.
const consoleLog = createLogger({ module: "usePureRefImport", bridgeToCore: false });

export const IMPORT_TEXTS = {
  errorTitle: "Couldn't import PureRef board",
  busy: "Another PureRef board is still importing. Try again when it has finished.",
  unreadable: "The file could not be read.",
  generic: "The board could not be saved, so nothing was kept. Please try again.",
} as const;

const LOADING_TOAST_ID = "pureref-import";
const NOT_OPENED = "It is in your boards but was not opened. ";

export interface PureRefNotifications {
  success(title: string, message?: string): unknown;
  warning(title: string, message?: string): unknown;
  error(title: string, message?: string): unknown;
  loading(id: string, title: string, description?: string): unknown;
  dismiss(id: string): unknown;
}

/** The application's one import flag: set while an import runs, whoever started it. */
export const pureRefImportState = createStore<{ importing: boolean }>(() => ({ importing: false }));

export interface PickedFile {
  bytes: Uint8Array;
  name: string;
}

export interface ConversionTarget {
  /** Points an imported element at its converted picture. */
  renameElement(boardId: string, elementId: string, url: string): void | Promise<void>;
}

/** What opening the imported board came to: opened, or the sentence that says why not. */
export type ImportedOpening = { opened: true } | { opened: false; reason: string };

export interface PureRefImporterOptions {
  getDeps(): PureRefImportDeps;
  notifications?: PureRefNotifications;
  /** Opens the new board; an answer of not opened is told in the import's toast. */
  onImported?(board: Board): Promise<ImportedOpening | void> | ImportedOpening | void;
  pickFile?(): Promise<PickedFile | null>;
  /** Where conversions that finish after the save are applied. */
  conversions?: ConversionTarget;
}

type Engine = typeof import("@/images/pureref/importBoard");
const loadEngine = (): Promise<Engine> => import("@/images/pureref/importBoard");

/**
 * Follows the `image-optimized` notices from before the import starts, so
 * none is missed between the save and the end of the import; once the import
 * names its still-pending pictures, each notice for one of them renames its
 * element, and the subscription ends with the last one.
 */
function followConversions(backend: ImageBackend, target: ConversionTarget | undefined) {
  const early = new Map<string, string>();
  let pending: Map<string, string[]> | null = null;
  let boardId = "";
  let unsubscribe: (() => void) | null = null;
  const stop = () => {
    unsubscribe?.();
    unsubscribe = null;
  };
  const handle = (imageId: string, url: string) => {
    const elementIds = pending!.get(imageId);
    if (elementIds === undefined) return;
    pending!.delete(imageId);
    for (const elementId of elementIds) {
      void Promise.resolve(target?.renameElement(boardId, elementId, url)).catch((error: unknown) =>
        log.warn("a converted picture could not be named on its board", error),
      );
    }
    if (pending!.size === 0) stop();
  };
  unsubscribe = backend.onOptimized(({ imageId, url }) => {
    if (pending) handle(imageId, url);
    else early.set(imageId, url);
  });
  return {
    start(board: Board, conversions: Map<string, string[]>) {
      boardId = board.id;
      pending = new Map(conversions);
      if (pending.size === 0 || !target) return stop();
      for (const [imageId, url] of early) handle(imageId, url);
      early.clear();
    },
    stop,
  };
}

export function createPureRefImporter(options: PureRefImporterOptions) {
  const { notifications } = options;
  let picking = false;

  const failureText = (engine: Engine | null, error: unknown): string | null => {
    if (!engine || !(error instanceof Error)) return null;
    const own = error instanceof engine.PureRefParseError || error instanceof engine.PureRefImportRefusedError || error instanceof engine.PureRefImportIncompleteError;
    return own ? error.message : null;
  };

  async function importFile(bytes: Uint8Array, fileName: string): Promise<boolean> {
    if (pureRefImportState.getState().importing) {
      notifications?.error(IMPORT_TEXTS.errorTitle, IMPORT_TEXTS.busy);
      return false;
    }
    pureRefImportState.setState({ importing: true });
    let engine: Engine | null = null;
    const follow: { current?: ReturnType<typeof followConversions> } = {};
    try {
      engine = await loadEngine();
      notifications?.loading(LOADING_TOAST_ID, `Importing “${engine.boardNameFromFileName(fileName)}”`);
      const deps = options.getDeps();
      const result: PureRefImportResult = await engine.importPureRefBoard(bytes, fileName, {
        ...deps,
        imageBackendFor: (board) => {
          const backend = deps.imageBackendFor(board);
          follow.current = followConversions(backend, options.conversions);
          return backend;
        },
        onProgress: (stored, total) => {
          deps.onProgress?.(stored, total);
          notifications?.loading(LOADING_TOAST_ID, `Importing “${engine!.boardNameFromFileName(fileName)}”`, `${stored} of ${total} images`);
        },
      });
      let opening: ImportedOpening | void = undefined;
      try {
        opening = await options.onImported?.(result.board);
      } catch (error) {
        consoleLog.warn("imported board could not be opened", error);
      }
      follow.current?.start(result.board, result.pendingConversions);
      delete follow.current;
      const title = `Imported “${result.board.name}”`;
      const summary = engine.summarizeImport(result.imageCount, result.noteCount, result.report);
      // The board is kept either way; a board left unopened is no plain success.
      if (opening && !opening.opened) notifications?.warning(title, `${summary} ${NOT_OPENED}${opening.reason}`);
      else notifications?.success(title, summary);
      return true;
    } catch (error) {
      const own = failureText(engine, error);
      if (own === null) log.error("import failed", error);
      notifications?.error(IMPORT_TEXTS.errorTitle, own ?? IMPORT_TEXTS.generic);
      return false;
    } finally {
      follow.current?.stop();
      notifications?.dismiss(LOADING_TOAST_ID);
      pureRefImportState.setState({ importing: false });
    }
  }

  /** Picks a file and imports it; answers whether the picker answered a file (the dialog then closes). */
  async function chooseFileAndImport(onPicked?: () => void): Promise<void> {
    if (!options.pickFile || picking || pureRefImportState.getState().importing) return;
    picking = true;
    let picked: PickedFile | null = null;
    try {
      picked = await options.pickFile();
    } catch (error) {
      log.error("file pick failed", error);
      notifications?.error(IMPORT_TEXTS.errorTitle, IMPORT_TEXTS.unreadable);
    } finally {
      picking = false;
    }
    if (!picked) return;
    onPicked?.();
    await importFile(picked.bytes, picked.name);
  }

  return { importFile, chooseFileAndImport };
}

/** Renames an element of the open board in place, or of a board that is not open in its file. */
export function renameImportedElement(elements: readonly CanvasElement[], elementId: string, url: string): CanvasElement[] | null {
  const index = elements.findIndex((e) => e.id === elementId);
  if (index < 0 || elements[index]!.type !== "image") return null;
  return elements.map((e, i) => (i === index ? ({ ...e, src: url, pendingOptimization: false } as CanvasElement) : e));
}
