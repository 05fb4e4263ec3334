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
