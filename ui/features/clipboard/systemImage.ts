/**
 * Images on the system clipboard: the clipboard adapter answers raw RGBA
 * pixels, which become a PNG file for the image import.
 */
import type { ClipboardAdapter, ClipboardImage } from "@/app/platform/adapters/types";

export type ImportImageFiles = (files: File[], options?: { position?: { x: number; y: number } }) => Promise<void>;

export const PASTED_IMAGE_NAME = "pasted-image.png";

export function isUsableClipboardImage(image: ClipboardImage | null): image is ClipboardImage {
  return image !== null && image.width > 0 && image.height > 0 && image.rgbaData.length > 0;
}

export async function rgbaToPngFile({ rgbaData, width, height }: ClipboardImage): Promise<File> {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext("2d");
  if (!context) throw new Error("No 2D canvas to convert the clipboard image");
  const pixels = new Uint8ClampedArray(rgbaData.buffer as ArrayBuffer, rgbaData.byteOffset, rgbaData.byteLength);
  context.putImageData(new ImageData(pixels, width, height), 0, 0);
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
  if (!blob) throw new Error("The clipboard image could not be encoded as PNG");
  return new File([blob], PASTED_IMAGE_NAME, { type: "image/png" });
}

/**
 * Reads the system clipboard's image and, when there is one, imports it at
 * `position`; answers whether an image was handed to the import. A failed
 * import still counts as handed over (the import reports it); a failed read
 * or conversion rejects.
 */
export function createSystemImagePaster(
  clipboard: () => Pick<ClipboardAdapter, "readImage">,
  importImageFiles: ImportImageFiles,
  toPng: (image: ClipboardImage) => Promise<File> = rgbaToPngFile,
) {
  return async (position: { x: number; y: number }): Promise<boolean> => {
    const image = await clipboard().readImage();
    if (!isUsableClipboardImage(image)) return false;
    const file = await toPng(image);
    await importImageFiles([file], { position }).catch(() => undefined);
    return true;
  };
}
