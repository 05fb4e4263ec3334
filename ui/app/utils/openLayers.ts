// Counters of open interface layers (dialogs, menus, hints, the checklist).
// Readers see a layer open while its count is above 0 and for a short linger
// after it fell to 0, so that a closing dialog does not let a hint flash up.
import { useEffect, useSyncExternalStore } from "react";

export type LayerName = "modal" | "menu" | "hint" | "checklist";

export const LAYER_LINGER_MS: Record<LayerName, number> = { modal: 150, menu: 120, hint: 200, checklist: 0 };

interface Layer {
  count: number;
  closedAt: number;
  listeners: Set<() => void>;
}

const layers: Record<LayerName, Layer> = {
  modal: { count: 0, closedAt: -Infinity, listeners: new Set() },
  menu: { count: 0, closedAt: -Infinity, listeners: new Set() },
  hint: { count: 0, closedAt: -Infinity, listeners: new Set() },
  checklist: { count: 0, closedAt: -Infinity, listeners: new Set() },
};

function notify(layer: Layer): void {
  for (const listener of [...layer.listeners]) listener();
}

/** Registers one open layer; the release decrements once, however often it is called. */
export function registerOpenLayer(name: LayerName): () => void {
  const layer = layers[name];
  layer.count += 1;
  notify(layer);
  let released = false;
  return () => {
    if (released) return;
    released = true;
    layer.count -= 1;
    if (layer.count === 0) {
      layer.closedAt = Date.now();
      notify(layer);
      const linger = LAYER_LINGER_MS[name];
      if (linger > 0) setTimeout(() => notify(layer), linger);
    } else {
      notify(layer);
    }
  };
}

export function isLayerOpen(name: LayerName, now: number = Date.now()): boolean {
  const layer = layers[name];
  return layer.count > 0 || now - layer.closedAt < LAYER_LINGER_MS[name];
}

export function subscribeToLayer(name: LayerName, listener: () => void): () => void {
  layers[name].listeners.add(listener);
  return () => layers[name].listeners.delete(listener);
}

/** Keeps the layer registered while `open` is true. */
export function useOpenLayer(name: LayerName, open: boolean): void {
  useEffect(() => (open ? registerOpenLayer(name) : undefined), [name, open]);
}

export function useIsLayerOpen(name: LayerName): boolean {
  return useSyncExternalStore(
    (listener) => subscribeToLayer(name, listener),
    () => isLayerOpen(name),
  );
}
