// The element drawers the board's features put in place of the canvas's
// built-in ones, used by the board page and the board export alike.
import type { ElementRendererOverrides } from "@/canvas/render/elementRenderers";
import { drawRichNote } from "@/features/editors/noteDrawing";
import { drawLinkWithPreview } from "@/features/links/previewPictures";

export const boardRenderers: ElementRendererOverrides = { note: drawRichNote, link: drawLinkWithPreview };
