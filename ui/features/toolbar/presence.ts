// Whether a toolbar is mounted: the empty-canvas menu is offered only then.
import { useEffect } from "react";

let mounted = 0;

export const isToolbarPresent = (): boolean => mounted > 0;

export function useToolbarPresence(): void {
  useEffect(() => {
    mounted += 1;
    return () => {
      mounted -= 1;
    };
  }, []);
}
