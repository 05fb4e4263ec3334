// Files chosen through the toolbar's image picker: refused on a read-only
// board, else the supported ones are imported one after the other, each at a
// fresh creation position. When they filled an empty board with two or more
// images and nobody changed the board or the view meanwhile, the view is
// fitted to them.
import { boardStore } from "@/boards/store/boardStore";
import { notifications } from "@/app/notifications/notifications";
import { services } from "@/features/actions/services";
import { nextCreationPosition } from "@/features/actions/placement";

export const VIEW_ONLY_TITLE = "View-Only Board";
export const VIEW_ONLY_IMAGES_MESSAGE =
  "You have view-only access to this shared board, so the selected images were not added. Ask the board owner for edit access.";

export async function importChosenImageFiles(files: readonly File[]): Promise<void> {
  const before = boardStore.store.getState();
  if (before.readOnly) {
    notifications.warning(VIEW_ONLY_TITLE, VIEW_ONLY_IMAGES_MESSAGE);
    return;
  }
  const supported = files.filter((file) => services.isSupportedImageFile(file.name));
  if (supported.length === 0) return;
  const wasEmpty = before.elements.length === 0;
  const boardId = before.currentBoard?.id;
  let viewport = before.viewport;
  const watch = boardStore.store.subscribe((state, previous) => {
    if (state.viewport !== previous.viewport) viewport = state.viewport;
  });
  try {
    for (const file of supported) {
      await services.importImageFiles([file], { position: nextCreationPosition() });
    }
  } finally {
    watch();
  }
  const after = boardStore.store.getState();
  const images = after.elements.filter((el) => el.type === "image").length;
  if (wasEmpty && images >= 2 && after.currentBoard?.id === boardId && viewport === before.viewport) {
    boardStore.actions.resetViewport();
  }
}
