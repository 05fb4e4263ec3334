// The one action registry of the board page. The toolbar, the context menus
// and the keyboard shortcuts all read this list: each action has an id, a
// label, an enabled test, a perform function and the shortcuts bound to it.
// The list is in the shortcut table's matching order, so flattening the
// bindings in list order gives that table.
//
// Every perform function first checks its action's enabled test and does
// nothing when it fails, so a surface that calls an action it should not
// have offered changes nothing.
import { globalSettings } from "@/app/settings/globalSettings";
import { boardStore } from "@/boards/store/boardStore";
import { boards } from "@/boards/runtime";
import { useAppStore } from "@/app/store/appStore";
import { createLogger } from "@/app/platform/logger";
import { createNote, createTodo, createSwatch, createColumn, createLink } from "@/elements/create";
import { createZIndexCallbacks } from "@/canvas/gestures/zOrder";
import { elementKindIcons } from "@/app/design/Icon";
import { elementActionIcons } from "@/app/design/elementActionIcons";
import type { Action, ActionInput, ArrangeRequest, Point, ShortcutBinding } from "./types";
import { nextCreationPosition } from "./placement";
import {
  deleteSelected,
  mirrorSelectedImages,
  resetImageSizes,
  resetSelectedImageRotation,
  rotateSelectedImages,
  selectAll,
  selectedImageIds,
  toggleLockSelected,
} from "./operations";
import { togglePinWindow } from "./windowPin";
import { requestArrange } from "@/features/arrange/modes";
import { countArrangeable } from "@/features/arrange/boardArrange";
import { copyToClipboard, cutToClipboard, duplicateSelection, hasAppClipboard, pasteFromClipboard } from "@/features/clipboard";
import { canRedo, canUndo, redo, undo } from "@/features/history";
import { openColumnTitleEditor, openTodoEditor } from "@/features/editors/editing";
import { openLinkEditor } from "@/features/links";
import { openCropEditor } from "@/features/images/cropEditorStore";
import { reloadImage } from "@/features/images/boardPageImages";
import { requestBoardRename } from "@/boards/tree/renameRequest";

const log = createLogger({ module: "CanvasActions" });

const doc = boardStore.document;
const state = () => boardStore.store.getState();
const zOrder = createZIndexCallbacks(doc);

export const TRIGGER_IMAGE_UPLOAD_EVENT = "plixta:trigger-image-upload";

// ---- predicates ---------------------------------------------------------------

export const predicates = {
  /** A board is open and was not opened read-only from the shared-with-me list. */
  canEditBoard: () => state().currentBoard !== null && !state().readOnly,
  hasSelection: () => state().selectedIds.length > 0,
  /** Exactly one selected id, and it is an image. */
  hasSelectedImage: () => {
    const { selectedIds, elements } = state();
    return selectedIds.length === 1 && elements.some((el) => el.id === selectedIds[0] && el.type === "image");
  },
  hasAnySelectedImage: () => selectedImageIds(doc).length > 0,
  /** At least two selected ids, and at least two of them arrangeable. */
  hasArrangeableSelection: () => {
    const ids = state().selectedIds;
    return ids.length >= 2 && countArrangeable(ids) >= 2;
  },
  hasAppClipboard,
  canUndo,
  canRedo,
};

/** The image a menu was opened on: one of the open board's, and not an upload placeholder. */
function targetImage(input?: ActionInput) {
  const el = input?.elementId === undefined ? undefined : state().elements.find((e) => e.id === input.elementId);
  return el?.type === "image" && el.isPlaceholder !== true ? el : undefined;
}

const p = predicates;
const editable = p.canEditBoard;
const both = (a: () => boolean, b: () => boolean) => () => a() && b();
const always = () => true;

// ---- helpers ------------------------------------------------------------------

function define(action: Action): Action {
  const perform = action.perform;
  return { ...action, perform: (input) => (action.enabled(input) ? perform(input) : undefined) };
}

const at = (input?: ActionInput): Point => input?.position ?? nextCreationPosition();

/** An element made at the action's position (else the next creation point), then handed to `open` (its editor). */
const createAt =
  (create: (d: typeof doc, x: number, y: number) => { id: string }, open?: (id: string) => void) =>
  (input?: ActionInput): void => {
    const { x, y } = at(input);
    const created = create(doc, x, y);
    open?.(created.id);
  };

export const dispatchArrange = (request: ArrangeRequest): void => requestArrange(request);

// The grid is a device setting; the board store follows it.
function toggleGrid(): void {
  const settings = globalSettings().getState();
  settings.setShowGrid(!settings.showGrid);
}

function toggleConnectorMode(): void {
  boardStore.store.setState({ canvasMode: state().canvasMode === "connector-drawing" ? "default" : "connector-drawing" });
}

async function saveBoard(): Promise<void> {
  const board = state().currentBoard;
  if (!board) return;
  try {
    await boards.saveBoardData(board.id);
    log.info("Board saved");
  } catch (error) {
    log.error("Failed to save board", error);
  }
}

function resetViewportOrImageSize(): void {
  const images = selectedImageIds(doc);
  if (images.length > 0) resetImageSizes(doc, images);
  else boardStore.actions.resetViewport();
}

const key = (k: string, rest: Partial<ShortcutBinding> & Pick<ShortcutBinding, "id" | "description" | "category">): ShortcutBinding => ({ key: k, ...rest });
const ctrl = ["ctrl"] as const;
const ctrlShift = ["ctrl", "shift"] as const;

// ---- the registry ---------------------------------------------------------------

export const actionList: readonly Action[] = [
  define({
    id: "deleteSelected", label: "Delete", icon: elementActionIcons.delete,
    enabled: both(editable, p.hasSelection), perform: () => deleteSelected(doc),
    shortcuts: [key("Delete", { id: "delete-selected", description: "Delete selected", category: "selection", alternateKeys: ["Backspace"] })],
  }),
  define({
    id: "deselectAll", label: "Deselect", enabled: always, perform: () => doc.deselectAll(),
    shortcuts: [key("Escape", { id: "deselect-all", description: "Deselect", category: "selection", allowInInputs: true })],
  }),
  define({
    id: "selectAll", label: "Select all", enabled: always, perform: () => selectAll(doc),
    shortcuts: [key("a", { id: "select-all", description: "Select all", category: "selection", modifiers: ctrl })],
  }),
  define({
    id: "createNote", label: "Add Note", icon: elementKindIcons.note, enabled: editable,
    perform: createAt(createNote),
    shortcuts: [key("n", { id: "create-note", description: "Create note", category: "element-creation" })],
  }),
  define({
    id: "createTodo", label: "Add Todo", icon: elementKindIcons.todo, enabled: editable,
    perform: createAt(createTodo, (id) => openTodoEditor(id, { editText: "" })),
    shortcuts: [key("t", { id: "create-todo", description: "Create todo", category: "element-creation" })],
  }),
  define({
    id: "createSwatch", label: "Add Swatch", icon: elementKindIcons.swatch, enabled: editable,
    perform: createAt(createSwatch),
    shortcuts: [key("s", { id: "create-swatch", description: "Create swatch", category: "element-creation" })],
  }),
  define({
    id: "createColumn", label: "Add Column", icon: elementKindIcons.column, enabled: editable,
    perform: createAt(createColumn, openColumnTitleEditor),
    shortcuts: [key("c", { id: "create-column", description: "Create column", category: "element-creation" })],
  }),
  define({
    id: "createLink", label: "Add Link", icon: elementKindIcons.link, enabled: editable,
    perform: createAt(createLink, openLinkEditor),
    shortcuts: [key("k", { id: "create-link", description: "Create link", category: "element-creation" })],
  }),
  define({
    id: "toggleConnectorMode", label: "Connector", icon: elementKindIcons.connector, enabled: editable, perform: toggleConnectorMode,
    shortcuts: [key("j", { id: "toggle-connector-mode", description: "Toggle connector mode", category: "element-creation" })],
  }),
  define({
    id: "triggerImageUpload", label: "Add Image", icon: elementKindIcons.image, enabled: editable,
    perform: () => {
      document.dispatchEvent(new CustomEvent(TRIGGER_IMAGE_UPLOAD_EVENT));
    },
    shortcuts: [key("i", { id: "upload-image", description: "Upload image", category: "element-creation" })],
  }),
  define({
    id: "saveBoard", label: "Save board", enabled: editable, perform: saveBoard,
    shortcuts: [key("s", { id: "save-board", description: "Save board", category: "editing", modifiers: ctrl })],
  }),
  define({
    id: "resetViewportOrImageSize", label: "Reset image size or viewport", enabled: always, perform: resetViewportOrImageSize,
    shortcuts: [key("0", { id: "reset-viewport-or-image", description: "Reset image size or viewport", category: "editing", modifiers: ctrl })],
  }),
  define({
    id: "copy", label: "Copy", enabled: p.hasSelection, perform: copyToClipboard,
    shortcuts: [key("c", { id: "copy", description: "Copy", category: "editing", modifiers: ctrl })],
  }),
  define({
    id: "cut", label: "Cut", enabled: both(editable, p.hasSelection), perform: cutToClipboard,
    shortcuts: [key("x", { id: "cut", description: "Cut", category: "editing", modifiers: ctrl })],
  }),
  define({
    id: "duplicate", label: "Duplicate", enabled: both(editable, p.hasSelection),
    perform: duplicateSelection,
    shortcuts: [key("d", { id: "duplicate", description: "Duplicate", category: "editing", modifiers: ctrl })],
  }),
  define({
    id: "paste", label: "Paste", enabled: both(editable, p.hasAppClipboard), perform: (input) => pasteFromClipboard(input?.position),
    shortcuts: [key("v", { id: "paste", description: "Paste", category: "editing", modifiers: ctrl })],
  }),
  define({
    id: "undo", label: "Undo", enabled: both(editable, p.canUndo), perform: undo,
    shortcuts: [key("z", { id: "undo", description: "Undo", category: "editing", modifiers: ctrl })],
  }),
  define({
    id: "redo", label: "Redo", enabled: both(editable, p.canRedo), perform: redo,
    shortcuts: [
      key("z", { id: "redo-shift-z", description: "Redo", category: "editing", modifiers: ctrlShift }),
      key("y", { id: "redo-y", description: "Redo", category: "editing", modifiers: ctrl }),
    ],
  }),
  define({
    id: "rotateClockwise", label: "Rotate 90° CW", icon: elementActionIcons.rotateCW,
    enabled: both(editable, p.hasAnySelectedImage), perform: () => rotateSelectedImages(doc, 1),
    shortcuts: [key("]", { id: "rotate-clockwise", description: "Rotate clockwise", category: "rotation", alternateKeys: ["r"], enabledWhen: both(editable, p.hasSelectedImage) })],
  }),
  define({
    id: "rotateCounterClockwise", label: "Rotate 90° CCW", icon: elementActionIcons.rotateCCW,
    enabled: both(editable, p.hasAnySelectedImage), perform: () => rotateSelectedImages(doc, -1),
    shortcuts: [key("[", { id: "rotate-counter-clockwise", description: "Rotate counter-clockwise", category: "rotation", enabledWhen: both(editable, p.hasSelectedImage) })],
  }),
  define({
    id: "resetRotation", label: "Reset Rotation", icon: elementActionIcons.resetRotation,
    enabled: both(editable, p.hasAnySelectedImage), perform: () => resetSelectedImageRotation(doc),
    shortcuts: [key("\\", { id: "reset-rotation", description: "Reset rotation", category: "rotation", enabledWhen: both(editable, p.hasSelectedImage) })],
  }),
  define({
    id: "mirrorHorizontal", label: "Mirror Horizontal", icon: elementActionIcons.mirrorHorizontal,
    enabled: both(editable, p.hasAnySelectedImage), perform: () => mirrorSelectedImages(doc, "x"),
    shortcuts: [key("h", { id: "mirror-horizontal", description: "Mirror horizontal", category: "rotation", enabledWhen: both(editable, p.hasSelectedImage) })],
  }),
  define({
    id: "mirrorVertical", label: "Mirror Vertical", icon: elementActionIcons.mirrorVertical,
    enabled: both(editable, p.hasAnySelectedImage), perform: () => mirrorSelectedImages(doc, "y"),
    shortcuts: [key("v", { id: "mirror-vertical", description: "Mirror vertical", category: "rotation", enabledWhen: both(editable, p.hasSelectedImage) })],
  }),
  define({
    id: "resetImageSize", label: "Reset Size", icon: elementActionIcons.resetSize,
    enabled: (input) => editable() && state().elements.some((el) => el.id === input?.elementId && el.type === "image"),
    perform: (input) => resetImageSizes(doc, [input!.elementId!]),
  }),
  define({
    id: "reloadImage", label: "Reload Image", icon: elementActionIcons.reloadImage,
    enabled: (input) => targetImage(input) !== undefined,
    perform: (input) => reloadImage(targetImage(input)!.id),
  }),
  define({
    id: "cropImage", label: "Crop…", icon: elementActionIcons.crop,
    enabled: (input) => editable() && targetImage(input) !== undefined,
    perform: (input) => openCropEditor(targetImage(input)!.id),
  }),
  define({
    id: "bringToFront", label: "Bring to Front", icon: elementActionIcons.bringToFront,
    enabled: both(editable, p.hasSelection), perform: () => zOrder.bringToFront(),
    shortcuts: [key("]", { id: "bring-to-front", description: "Bring to front", category: "layers", modifiers: ctrlShift, useKeyCode: true, keyCodes: ["BracketRight"] })],
  }),
  define({
    id: "sendToBack", label: "Send to Back", icon: elementActionIcons.sendToBack,
    enabled: both(editable, p.hasSelection), perform: () => zOrder.sendToBack(),
    shortcuts: [key("[", { id: "send-to-back", description: "Send to back", category: "layers", modifiers: ctrlShift, useKeyCode: true, keyCodes: ["BracketLeft"] })],
  }),
  define({
    id: "bringForward", label: "Bring Forward", icon: elementActionIcons.bringForward,
    enabled: both(editable, p.hasSelection), perform: () => zOrder.bringForward(),
    shortcuts: [key("]", { id: "bring-forward", description: "Bring forward", category: "layers", modifiers: ctrl, useKeyCode: true, keyCodes: ["BracketRight"] })],
  }),
  define({
    id: "sendBackward", label: "Send Backward", icon: elementActionIcons.sendBackward,
    enabled: both(editable, p.hasSelection), perform: () => zOrder.sendBackward(),
    shortcuts: [key("[", { id: "send-backward", description: "Send backward", category: "layers", modifiers: ctrl, useKeyCode: true, keyCodes: ["BracketLeft"] })],
  }),
  define({
    id: "toggleLock", label: "Toggle lock", icon: elementActionIcons.lock,
    enabled: both(editable, p.hasSelection), perform: () => toggleLockSelected(doc),
    shortcuts: [key("l", { id: "toggle-lock", description: "Toggle lock", category: "other" })],
  }),
  define({
    id: "toggleGrid", label: "Toggle grid", enabled: always, perform: toggleGrid,
    shortcuts: [key("g", { id: "toggle-grid", description: "Toggle grid", category: "other" })],
  }),
  define({
    id: "toggleSidebar", label: "Toggle sidebar", enabled: always, perform: () => useAppStore.getState().toggleSidebar(),
    shortcuts: [key("b", { id: "toggle-sidebar", description: "Toggle sidebar", category: "other", modifiers: ctrl })],
  }),
  define({
    id: "startBoardRename", label: "Rename board", enabled: editable,
    perform: () => {
      const board = state().currentBoard;
      if (board) requestBoardRename(board.id);
    },
    shortcuts: [key("F2", { id: "rename-board", description: "Rename board", category: "other" })],
  }),
  define({
    id: "requestArrange", label: "Arrange", icon: elementActionIcons.autoArrange, enabled: editable,
    perform: (input) => {
      if (input?.arrange) dispatchArrange(input.arrange);
    },
    shortcuts: [
      key("a", { id: "auto-arrange", description: "Auto-arrange", category: "arrange", enabledWhen: both(editable, p.hasArrangeableSelection), input: { arrange: { mode: "auto-arrange", scope: "selection" } } }),
      key("p", { id: "spread-out", description: "Spread out", category: "arrange", enabledWhen: both(editable, p.hasArrangeableSelection), input: { arrange: { mode: "spread", scope: "selection" } } }),
      key("a", { id: "shuffle-layout", description: "Shuffle layout", category: "arrange", modifiers: ["shift"], enabledWhen: both(editable, p.hasArrangeableSelection), input: { arrange: { mode: "auto-arrange", scope: "selection", shuffle: true } } }),
    ],
  }),
  define({
    id: "togglePinWindow", label: "Pin window on top", enabled: always, perform: togglePinWindow,
    shortcuts: [key("p", { id: "toggle-pin-window", description: "Pin window on top", category: "other", modifiers: ctrlShift, allowInInputs: true })],
  }),
  define({
    id: "toggleCompactMode", label: "Compact mode", enabled: always, perform: () => useAppStore.getState().toggleCompactMode(),
    shortcuts: [key("m", { id: "toggle-compact-mode", description: "Compact mode", category: "other", modifiers: ctrlShift, allowInInputs: true })],
  }),
];

const byId = new Map(actionList.map((a) => [a.id, a]));

export function getAction(id: string): Action {
  const action = byId.get(id);
  if (!action) throw new Error(`Unknown action ${id}`);
  return action;
}

/** Runs an action by id when its enabled test holds. */
export function runAction(id: string, input?: ActionInput): void | Promise<void> {
  return getAction(id).perform(input);
}
