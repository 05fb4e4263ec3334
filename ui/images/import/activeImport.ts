// The import context of the open board page. The board page installs it while
// it is mounted; the entry points of this folder act on it.
import type { ImportContext } from "./importPaths";

let active: ImportContext | null = null;

export function installImageImport(context: ImportContext): () => void {
  active = context;
  return () => {
    if (active === context) active = null;
  };
}

export function activeImageImport(): ImportContext | null {
  return active;
}

let pureRefImport: ((path: string) => Promise<void>) | null = null;

/** The board import registers how a dropped ".pur" file becomes a board (and opens it). */
export function registerPureRefImport(importer: ((path: string) => Promise<void>) | null): void {
  pureRefImport = importer;
}

export function registeredPureRefImport(): ((path: string) => Promise<void>) | undefined {
  return pureRefImport ?? undefined;
}
