// Shows the crop editor over the board while one is open, with the best
// picture the canvas holds for the element, and writes an applied crop to the
// board: a crop of the whole picture removes `crop` altogether.
import { useEffect } from "react";
import { boardStore, useBoardStore } from "@/boards/store/boardStore";
import { getImageForElement } from "@/features/images/boardPageImages";
import { isFullCrop, type AppliedCrop } from "@/images/crop/cropGeometry";
import { closeCropEditor, useCropEditorStore } from "./cropEditorStore";
import { ImageCropEditor } from "@/images/crop/ImageCropEditor";

export function applyCropResult(elementId: string, result: AppliedCrop): void {
  const { crop, x, y, width, height } = result;
  boardStore.document.updateElement(elementId, { x, y, width, height, crop: isFullCrop(crop) ? undefined : crop });
}

export function CropEditorOverlay() {
  const imageId = useCropEditorStore((s) => s.imageId);
  const element = useBoardStore((s) => (imageId === null ? undefined : s.elements.find((el) => el.id === imageId)));
  const image = element?.type === "image" ? element : undefined;
  // The element went away (deleted, another board opened): nothing left to crop.
  useEffect(() => {
    if (imageId !== null && !image) closeCropEditor();
  }, [imageId, image]);
  // Closing with the board page also closes the editor.
  useEffect(() => () => closeCropEditor(), []);
  if (!image) return null;
  return <ImageCropEditor key={image.id} element={image} image={getImageForElement(image.id) ?? null} onApply={applyCropResult} onClose={closeCropEditor} />;
}
