// Assembles the desktop `PlatformAdapters` bundle once, before the root
// renders. Each adapter is a thin layer over the typed core clients.
import {
  createAnalyticsAdapter,
  createDesktopClipboardAdapter,
  createDesktopDialogAdapter,
  createDesktopDragDropAdapter,
  createDesktopEventsAdapter,
  createDesktopFileAdapter,
  createDesktopUrlAdapter,
} from "./adapters/desktopAdapters";
import { createDesktopImageStorageAdapter } from "./adapters/imageStorageAdapter";
import { createDesktopRealtimeAdapter } from "./adapters/realtimeAdapter";
import { createDesktopStorageAdapter } from "./adapters/desktopStorageAdapter";
import type { PlatformAdapters } from "./adapters/types";

export function createPlatformAdapters(): PlatformAdapters {
  const events = createDesktopEventsAdapter();
  return {
    file: createDesktopFileAdapter(),
    dialog: createDesktopDialogAdapter(),
    clipboard: createDesktopClipboardAdapter(),
    dragDrop: createDesktopDragDropAdapter(),
    imageStorage: createDesktopImageStorageAdapter(),
    events,
    storage: createDesktopStorageAdapter(),
    url: createDesktopUrlAdapter(),
    realtime: createDesktopRealtimeAdapter(events),
    analytics: createAnalyticsAdapter(),
  };
}
