// Mounted over the open board: binds the page's clipboard adapter for the
// in-app clipboard and listens to pastes from other applications.
import { useEffect } from "react";
import { useClipboardAdapter } from "@/app/platform/AdapterProvider";
import { createLogger } from "@/app/platform/logger";
import { notifications } from "@/app/notifications/notifications";
import { boardStore } from "@/boards/store/boardStore";
import { newId } from "@/elements/create";
import { importImageFiles, sanitizeSvgBlob, validateImageUrl } from "@/images/import";
import { bindClipboardAdapter, viewCentre } from "./appClipboard";
import { installPasteHandler } from "./pasteHandler";

const log = createLogger();

export function ClipboardPasteListener() {
  const clipboard = useClipboardAdapter();
  useEffect(() => {
    bindClipboardAdapter(clipboard);
    const remove = installPasteHandler(document, {
      clipboard: () => clipboard,
      importImageFiles,
      sanitizeSvg: sanitizeSvgBlob,
      validateImageUrl: (url) => {
        const check = validateImageUrl(url);
        return check.valid ? { valid: true } : { valid: false, message: check.message };
      },
      getViewCentre: viewCentre,
      isReadOnly: () => boardStore.store.getState().readOnly,
      getElements: () => boardStore.store.getState().elements,
      addElement: (element) => boardStore.actions.addElement(element),
      generateId: newId,
      notifyError: (title, message) => void notifications.error(title, message),
      log,
    });
    return () => {
      remove();
      bindClipboardAdapter(null);
    };
  }, [clipboard]);
  return null;
}
