// Keeping the window on top. The core answers whether the window can be
// pinned and sets the flag through the window plugin; the pinned state is
// remembered here for the next toggle.
import { shellClient } from "@/app/platform/core/shell";
import { notifications } from "@/app/notifications/notifications";
import { createLogger } from "@/app/platform/logger";

const log = createLogger({ module: "WindowPin" });

let pinned = false;
let busy = false;

export const isWindowPinned = (): boolean => pinned;

export async function togglePinWindow(): Promise<void> {
  if (busy) {
    notifications.info("Please wait", "The window is still being updated.");
    return;
  }
  busy = true;
  try {
    const support = await shellClient.windowPinSupport();
    if (support?.supported !== true) {
      notifications.warning("Pinning is not supported", support?.reason ?? "This platform cannot keep the window on top.");
      return;
    }
    const next = !pinned;
    await shellClient.setAlwaysOnTop(next);
    pinned = next;
  } catch (error) {
    log.error("Failed to change the window pin", error);
    notifications.error("Could not change whether the window stays on top");
  } finally {
    busy = false;
  }
}
