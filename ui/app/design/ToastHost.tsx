import { Toaster } from "sonner";
import type { Theme } from "../store/appStore";

/** The header's height and the gap the toasts keep from it and from the window's edge. */
const HEADER_HEIGHT_PX = 56;
const EDGE_GAP_PX = 16;
const BELOW_HEADER_GAP_PX = 8;

/**
 * The toast area, top right, in the given theme; mounted once by the root.
 * While the header shows, the toasts start below it, so that they never
 * cover its help and account controls.
 */
export function ToastHost({ theme, headerShown = true }: { theme: Theme; headerShown?: boolean }) {
  const offset = { top: headerShown ? HEADER_HEIGHT_PX + BELOW_HEADER_GAP_PX : EDGE_GAP_PX, right: EDGE_GAP_PX, left: EDGE_GAP_PX };
  return <Toaster theme={theme} position="top-right" closeButton offset={offset} mobileOffset={offset} style={{ zIndex: 400 }} />;
}
