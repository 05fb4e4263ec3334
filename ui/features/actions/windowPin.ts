// The pin action of the registry (button and Ctrl/Cmd+Shift+P): the chrome's
// window pin with its feedback toasts.
import { windowPin } from "@/chrome/windowPin/windowPin";

export const togglePinWindow = async (): Promise<void> => {
  await windowPin().toggleWithFeedback();
};

export const isWindowPinned = (): boolean => {
  const { applied, support } = windowPin().store.getState();
  return applied && support?.supported === true;
};
