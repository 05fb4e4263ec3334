// What the actions use of the other canvas features (clipboard, history,
// arrange, editors, links, swatches, palettes, connectors) and of the image
// import and export. ui/features/index.ts provides the real functions once,
// at load; until a feature provides its part the fallbacks below keep the
// actions harmless (nothing to paste, nothing to undo, no editor opens).
import type { CanvasElement } from "@/elements/schema";
import { boardStore } from "@/boards/store/boardStore";
import type { Point } from "./types";

/** One "Color {n}" entry of a note's or to-do list's menu. */
export interface SlotColorItem {
  label: string;
  slotIndex: number;
  background: string;
  border?: string;
}

export interface ActionServices {
  copyToClipboard(): Promise<void>;
  cutToClipboard(): Promise<void>;
  pasteFromClipboard(position?: Point): Promise<void>;
  hasAppClipboard(): boolean;
  /** Copy then paste of the selection. */
  duplicateSelection(): Promise<void>;

  undo(): void;
  redo(): void;
  canUndo(): boolean;
  canRedo(): boolean;

  isArrangeable(element: CanvasElement, elements: readonly CanvasElement[]): boolean;
  countArrangeable(ids: readonly string[]): number;

  switchConnectorLineType(id: string, to: "straight" | "quadratic"): void;

  openNoteEditor(id: string, clickPoint?: Point): void;
  openTodoEditor(id: string, options?: { editText?: string; focusIndex?: number }): void;
  openColumnTitleEditor(id: string): void;
  openTitleEditor(id: string): void;
  isEditing(): boolean;

  openLinkEditor(id: string): void;
  followLink(id: string): Promise<void>;

  openHexColorEditor(swatchId: string, currentColor: string): void;
  startColorPicking(swatchId: string): void;

  /** The colour items of a note's or to-do list's menu for a theme. */
  contextMenuSlotColors(kind: "note" | "todo", theme: "light" | "dark"): readonly SlotColorItem[];

  importImageFiles(files: File[], options?: { position?: Point }): Promise<void>;
  isSupportedImageFile(name: string): boolean;

  /** Opens the board export dialog. */
  openExportDialog(request: { boardName: string }): void;
  /** Opens the crop editor of an image. */
  openCropEditor(imageId: string): void;
  /** Loads an image's picture again from its stored file. */
  reloadImage(imageId: string): void;
  /** Asks the board tree to start renaming a board. */
  startBoardRename(boardId: string): void;
}

/** Arrangeable (until the arrange feature provides its rule): not locked, not a connector, not held by a column. */
export function isArrangeableElement(element: CanvasElement, elements: readonly CanvasElement[]): boolean {
  if (element.locked === true || element.type === "connector") return false;
  if (element.type === "image" && element.parentColumn) return false;
  return !elements.some((el) => el.type === "column" && el.children.includes(element.id));
}

const IMAGE_EXTENSIONS = /\.(png|jpe?g|gif|webp|bmp|svg|avif|tiff?|ico)$/i;

function fallbacks(): ActionServices {
  const nothing = () => undefined;
  const resolved = async () => undefined;
  return {
    copyToClipboard: resolved,
    cutToClipboard: resolved,
    pasteFromClipboard: resolved,
    hasAppClipboard: () => false,
    duplicateSelection: async () => {
      await services.copyToClipboard();
      await services.pasteFromClipboard();
    },
    undo: nothing,
    redo: nothing,
    canUndo: () => false,
    canRedo: () => false,
    isArrangeable: isArrangeableElement,
    countArrangeable: (ids) => {
      const { elements } = boardStore.store.getState();
      const byId = new Map(elements.map((el) => [el.id, el]));
      return ids.filter((id) => {
        const el = byId.get(id);
        return el !== undefined && isArrangeableElement(el, elements);
      }).length;
    },
    switchConnectorLineType: nothing,
    openNoteEditor: nothing,
    openTodoEditor: nothing,
    openColumnTitleEditor: nothing,
    openTitleEditor: nothing,
    isEditing: () => false,
    openLinkEditor: nothing,
    followLink: resolved,
    openHexColorEditor: nothing,
    startColorPicking: nothing,
    contextMenuSlotColors: () => [],
    importImageFiles: resolved,
    isSupportedImageFile: (name) => IMAGE_EXTENSIONS.test(name),
    openExportDialog: nothing,
    openCropEditor: nothing,
    reloadImage: nothing,
    startBoardRename: nothing,
  };
}

/** The services the actions call; replaced piece by piece through `provideActionServices`. */
export const services: ActionServices = fallbacks();

export function provideActionServices(part: Partial<ActionServices>): void {
  for (const [key, value] of Object.entries(part)) {
    if (value !== undefined) (services as unknown as Record<string, unknown>)[key] = value;
  }
}

/** Test hook: back to the fallbacks. */
export function resetActionServices(): void {
  Object.assign(services, fallbacks());
}
