import { useEffect } from "react";
import { windowPin } from "./windowPin";

/** The shell's start of the window pin: the support check and the restore of a stored pin, once per page. */
export function useWindowPinInit(): void {
  useEffect(() => {
    void windowPin().init();
  }, []);
}
