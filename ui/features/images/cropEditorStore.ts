/** Which image element's crop editor is open, if any: one at a time. */
import { create } from "zustand";
import { boardStore } from "@/boards/store/boardStore";

interface CropEditorStore {
  imageId: string | null;
}

export const useCropEditorStore = create<CropEditorStore>(() => ({ imageId: null }));

/** Opens the editor for an image element of the open board; placeholders and other kinds are ignored. */
export function openCropEditor(imageId: string): void {
  const el = boardStore.store.getState().elements.find((e) => e.id === imageId);
  if (el?.type !== "image" || el.isPlaceholder === true) return;
  useCropEditorStore.setState({ imageId });
}

export function closeCropEditor(): void {
  useCropEditorStore.setState({ imageId: null });
}

export const isCropEditorOpen = (): boolean => useCropEditorStore.getState().imageId !== null;
