// Makes the platform adapters available to everything below the root.
import { createContext, useContext, type ReactNode } from "react";
import type { PlatformAdapters } from "./adapters/types";

const AdapterContext = createContext<PlatformAdapters | null>(null);

export function AdapterProvider({ adapters, children }: { adapters: PlatformAdapters; children: ReactNode }) {
  return <AdapterContext.Provider value={adapters}>{children}</AdapterContext.Provider>;
}

export function useAdapters(): PlatformAdapters {
  const adapters = useContext(AdapterContext);
  if (!adapters) {
    throw new Error(
      "useAdapters must be used within AdapterProvider. Make sure your component is wrapped with <AdapterProvider adapters={...}>.",
    );
  }
  return adapters;
}

export const useFileAdapter = () => useAdapters().file;
export const useClipboardAdapter = () => useAdapters().clipboard;
export const useDragDropAdapter = () => useAdapters().dragDrop;
export const useImageStorageAdapter = () => useAdapters().imageStorage;
export const useStorageAdapter = () => useAdapters().storage;
export const useRealtimeAdapter = () => useAdapters().realtime;
export const useAnalyticsAdapter = () => useAdapters().analytics;
