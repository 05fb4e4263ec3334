// Links: the link dialog, following links and the preview icons.
import type { BoardPageExtension } from "@/boards/page/extensions";
import { editing } from "@/features/editors/editing";
import { LinkEditorOverlay } from "./LinkEditorOverlay";

export const linksExtension: BoardPageExtension = { id: "links", Overlay: LinkEditorOverlay };
export { drawLinkWithPreview } from "./previewPictures";

/** Opens the link dialog on the link with this id. */
export function openLinkEditor(id: string): void {
  editing.actions.openLink(id);
}

export { followLink, followLinkElement, linkDestination } from "./followLink";
export { isAllowedLinkUrl } from "./linkRules";
export { LINK_PREVIEW_ICONS, findLinkPreviewIcon } from "./linkIcons";
