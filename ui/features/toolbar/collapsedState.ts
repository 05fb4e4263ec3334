// Whether the floating toolbar is collapsed, kept in local storage as the
// JSON text true or false. Anything else reads as expanded; a failed write
// only loses the preference.
export const TOOLBAR_COLLAPSED_KEY = "plixta-toolbar-collapsed";

export function readToolbarCollapsed(): boolean {
  try {
    const raw = localStorage.getItem(TOOLBAR_COLLAPSED_KEY);
    return raw !== null && JSON.parse(raw) === true;
  } catch {
    return false;
  }
}

export function writeToolbarCollapsed(collapsed: boolean): void {
  try {
    localStorage.setItem(TOOLBAR_COLLAPSED_KEY, JSON.stringify(collapsed));
  } catch {
    // ignored
  }
}
