/**
 * What the user sees when a board view's picture fails to load: nothing for
 * a missing full picture of an element that has a thumbnail (the thumbnail
 * stays), a warning toast at most once per 30 s for blocked external
 * pictures, an error toast naming the file otherwise.
 */
import type { NotificationService } from "@/app/notifications/notifications";

export const EXTERNAL_NOTICE_WINDOW_MS = 30_000;

export const EXTERNAL_NOTICE_TEXT =
  'This board points at images hosted outside Plixta. They were left unloaded so those servers cannot see that you opened the board. Turn on "Load external images" in Settings → Images to show them.';

export interface FailureNoticeDeps {
  /** Whether the source was refused because external images are off. */
  isBlockedExternal(src: string): boolean;
  /** Whether an image element with this `src` has a thumbnail. */
  hasThumbnail(src: string): boolean;
  notifications: Pick<NotificationService, "warning" | "error">;
  warn(message: string): void;
  now?: () => number;
}

/** The last segment after "/" or "\", "Unknown" when empty. */
export function displayFileName(src: string): string {
  const name = src.slice(Math.max(src.lastIndexOf("/"), src.lastIndexOf("\\")) + 1);
  return name === "" ? "Unknown" : name;
}

export function createFailureNotices(deps: FailureNoticeDeps) {
  const now = deps.now ?? Date.now;
  let externalShownAt: number | null = null;
  return {
    /** Another board was opened: the external notice may show again at once. */
    resetWindow() {
      externalShownAt = null;
    },
    onLoadFailed(src: string) {
      if (deps.isBlockedExternal(src)) {
        deps.warn("external image not loaded (external images are off)");
        const t = now();
        if (externalShownAt === null || t - externalShownAt >= EXTERNAL_NOTICE_WINDOW_MS) {
          externalShownAt = t;
          deps.notifications.warning("External images not loaded", EXTERNAL_NOTICE_TEXT);
        }
        return;
      }
      if (deps.hasThumbnail(src)) {
        deps.warn("full-res load failed; staying on thumbnail");
        return;
      }
      deps.notifications.error("Image Load Failed", `Failed to load image: ${displayFileName(src)}`);
    },
  };
}
