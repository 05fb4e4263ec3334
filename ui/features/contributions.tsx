// Plugs the canvas features into the shell: the element toolbar slot and the
// keyboard-shortcut registration with its help dialog. The features arrive in
// a chunk of their own after the first paint; the board page waits for them,
// so its extensions are all registered before it first renders.
import { lazy, Suspense, useEffect } from "react";
import type { ShellContributions } from "@/app/contributions";
import { registerBoardPageExtensionLoader } from "@/boards/page/extensions";

const loadFeatures = () => import("./loaded");
registerBoardPageExtensionLoader(loadFeatures);

const LazyToolbar = lazy(() => loadFeatures().then((m) => ({ default: m.BoardToolbar })));
const LazyHelpDialog = lazy(() => loadFeatures().then((m) => ({ default: m.ShortcutsHelpDialog })));

function Toolbar() {
  return (
    <Suspense fallback={null}>
      <LazyToolbar />
    </Suspense>
  );
}

function HelpDialog() {
  return (
    <Suspense fallback={null}>
      <LazyHelpDialog />
    </Suspense>
  );
}

function useFeatureShortcuts(): void {
  useEffect(() => {
    let uninstall: (() => void) | undefined;
    let unmounted = false;
    void loadFeatures().then((m) => {
      if (!unmounted) uninstall = m.installKeyboardShortcuts();
    });
    return () => {
      unmounted = true;
      uninstall?.();
    };
  }, []);
}

export const contributions: Partial<ShellContributions> = {
  toolbar: Toolbar,
  overlays: [HelpDialog],
  hooks: [useFeatureShortcuts],
};
