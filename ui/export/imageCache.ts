/**
 * The pictures an export draws: every distinct `src` of the board's image
 * elements (placeholders aside), loaded in full once per dialog opening with
 * the canvas's picture loader, six at a time, and released when the dialog
 * closes or the set of sources changes.
 */
import { useEffect, useRef, useState } from "react";
import type { CanvasElement } from "@/elements/schema";
import { loadImageSource, type SourceLoader } from "@/images/cache/loadImageSource";
import type { Picture } from "@/images/cache/picture";

export const PICTURES_LOADED_AT_ONCE = 6;

export type ExportImageMap = ReadonlyMap<string, Picture>;

export function exportImageSources(elements: readonly CanvasElement[]): string[] {
  const seen = new Set<string>();
  for (const el of elements) {
    if (el.type !== "image" || el.isPlaceholder || !el.src) continue;
    seen.add(el.src);
  }
  return [...seen];
}

export function exportImageKey(sources: readonly string[]): string {
  return sources.length === 0 ? "" : JSON.stringify(sources);
}

/** Loads every source through min(6, n) workers taking the next source in order; failures are left out. */
export async function loadExportImages(sources: readonly string[], load: SourceLoader): Promise<Map<string, Picture>> {
  const loaded = new Map<string, Picture>();
  let next = 0;
  const worker = async () => {
    while (next < sources.length) {
      const src = sources[next++]!;
      const picture = await load(src).catch(() => null);
      if (picture) loaded.set(src, picture);
    }
  };
  await Promise.all(Array.from({ length: Math.min(PICTURES_LOADED_AT_ONCE, sources.length) }, worker));
  return loaded;
}

/** Releasing a picture gives back the object URL it was decoded from. */
export function releasePictures(pictures: ReadonlyMap<string, Picture>): void {
  for (const picture of pictures.values()) {
    const url = (picture as { src?: unknown }).src;
    if (typeof url === "string" && url.startsWith("blob:")) URL.revokeObjectURL(url);
  }
}

const EMPTY: ExportImageMap = new Map();

export function useExportImageCache(
  elements: readonly CanvasElement[],
  enabled: boolean,
  load: SourceLoader = loadImageSource,
): { images: ExportImageMap; isLoading: boolean } {
  const sources = enabled ? exportImageSources(elements) : [];
  const key = exportImageKey(sources);
  const [state, setState] = useState<{ key: string; images: ExportImageMap }>({ key: "", images: EMPTY });
  const current = useRef(state);
  current.current = state;
  const wanted = useRef(key);
  wanted.current = key;

  useEffect(() => {
    if (key === "") {
      if (current.current.images.size > 0 || current.current.key !== "") {
        releasePictures(current.current.images);
        setState({ key: "", images: EMPTY });
      }
      return;
    }
    let live = true;
    void loadExportImages(JSON.parse(key) as string[], load).then((loaded) => {
      if (!live || wanted.current !== key) {
        releasePictures(loaded);
        return;
      }
      releasePictures(current.current.images);
      const installed = { key, images: loaded };
      current.current = installed;
      setState(installed);
    });
    return () => {
      live = false;
    };
    // `key` stands for the source list; the loader is fixed for the owner's lifetime.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);

  // The owner going away releases whatever is held.
  useEffect(() => () => releasePictures(current.current.images), []);

  return { images: state.images, isLoading: key !== "" && key !== state.key };
}
