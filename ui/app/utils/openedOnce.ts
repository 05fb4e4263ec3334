// Dialogs that load their code on demand render nothing until first opened,
// then stay mounted, so that closing and reopening one keeps its state as it
// would if it had been there from the start.
import { useState } from "react";

/** True from the first render in which `open` is true on. */
export function useOpenedOnce(open: boolean): boolean {
  const [opened, setOpened] = useState(open);
  if (open && !opened) setOpened(true);
  return opened || open;
}
