import { Toaster } from "sonner";
import type { Theme } from "../store/appStore";

/** The toast area, top right, in the given theme. Mounted once by the root. */
export function ToastHost({ theme }: { theme: Theme }) {
  return <Toaster theme={theme} position="top-right" closeButton style={{ zIndex: 400 }} />;
}
