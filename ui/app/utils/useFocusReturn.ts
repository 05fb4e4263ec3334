// Focus return for popovers and menus: on open remember the focused element
// and, when it sits in an open menu, the element that opened that menu
// (following aria-labelledby up to 8 menu levels); on close, focus goes back
// to that opener if it is still in the document, else to the remembered
// element, without scrolling. Spread the handlers on the Radix content.
import { useCallback, useRef } from "react";

const MAX_MENU_LEVELS = 8;

function menuOpener(start: Element): HTMLElement | null {
  let menu = start.closest('[role="menu"]');
  let opener: HTMLElement | null = null;
  for (let level = 0; menu; level += 1) {
    if (level >= MAX_MENU_LEVELS) return null;
    const labelId = menu.getAttribute("aria-labelledby");
    const label = labelId ? document.getElementById(labelId) : null;
    if (!label) return null;
    opener = label;
    menu = label.closest('[role="menu"]');
  }
  return opener;
}

export function useFocusReturn() {
  const focused = useRef<HTMLElement | null>(null);
  const opener = useRef<HTMLElement | null>(null);

  const onOpenAutoFocus = useCallback(() => {
    const active = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    focused.current = active;
    opener.current = active ? menuOpener(active) : null;
  }, []);

  const onCloseAutoFocus = useCallback((event: Event) => {
    const target = [opener.current, focused.current].find((el) => el && el.isConnected);
    if (target) {
      event.preventDefault();
      target.focus({ preventScroll: true });
    }
    focused.current = null;
    opener.current = null;
  }, []);

  return { onOpenAutoFocus, onCloseAutoFocus };
}
