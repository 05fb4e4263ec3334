// Whether the "Keyboard Shortcuts" help dialog is open. The sidebar's header
// opens it; the dialog itself comes with the board page's features.
let open = false;
const listeners = new Set<() => void>();

function setOpen(next: boolean): void {
  if (open === next) return;
  open = next;
  listeners.forEach((l) => l());
}

export const openShortcutsHelp = (): void => setOpen(true);
export const closeShortcutsHelp = (): void => setOpen(false);
export const isShortcutsHelpOpen = (): boolean => open;

export function subscribeShortcutsHelp(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
