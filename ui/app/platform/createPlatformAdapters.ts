// Assembles the desktop `PlatformAdapters` bundle once, before the root
// renders. Subsystems that own an adapter (board storage, images, realtime)
// pass their own through `overrides`; the rest are this module's.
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
import { createCommandStorageAdapter } from "./adapters/commandStorageAdapter";
import type { EventsAdapter, PlatformAdapters, RealtimeAdapter } from "./adapters/types";

export interface AdapterOverrides {
  storage?: PlatformAdapters["storage"];
  imageStorage?: PlatformAdapters["imageStorage"];
  /** Built with the bundle's events adapter, so it can follow token changes. */
  createRealtime?: (events: EventsAdapter) => RealtimeAdapter;
}

export function createPlatformAdapters(overrides: AdapterOverrides = {}): PlatformAdapters {
  const events = createDesktopEventsAdapter();
  return {
    file: createDesktopFileAdapter(),
    dialog: createDesktopDialogAdapter(),
    clipboard: createDesktopClipboardAdapter(),
    dragDrop: createDesktopDragDropAdapter(),
    imageStorage: overrides.imageStorage ?? createDesktopImageStorageAdapter(),
    events,
    storage: overrides.storage ?? createCommandStorageAdapter(),
    url: createDesktopUrlAdapter(),
    realtime: (overrides.createRealtime ?? createDesktopRealtimeAdapter)(events),
    analytics: createAnalyticsAdapter(),
  };
}
