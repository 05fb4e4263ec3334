// Plugs the board page and its canvas features into the shell: the board
// page (main content), the element toolbar slot, and the keyboard-shortcut
// registration with its help dialog, and the sidebar's PureRef import entry.
// They arrive in one chunk, fetched once the shell has painted.
import { lazy, Suspense, useEffect } from "react";
import type { ShellContributions } from "@/app/contributions";
import { loadAfterFirstPaint } from "@/app/utils/afterFirstPaint";
import { loadSourcePolicy } from "@/images/sources/sourcePolicy";
import { usePureRefNewBoardEntry } from "./images/usePureRefImport";

let loading: Promise<typeof import("./boardPage")> | undefined;
// The page edits elements at once, so it waits for the image source policy too.
const importBoardPage = loadAfterFirstPaint(() => Promise.all([import("./boardPage"), loadSourcePolicy()]).then(([page]) => page));
const loadBoardPage = () => (loading ??= importBoardPage());

const LazyBoardPage = lazy(() => loadBoardPage().then((m) => ({ default: m.BoardPageWithFeatures })));
const LazyToolbar = lazy(() => loadBoardPage().then((m) => ({ default: m.BoardToolbar })));
const LazyHelpDialog = lazy(() => loadBoardPage().then((m) => ({ default: m.ShortcutsHelpDialog })));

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
    void loadBoardPage().then((m) => {
      if (!unmounted) uninstall = m.installKeyboardShortcuts();
    });
    return () => {
      unmounted = true;
      uninstall?.();
    };
  }, []);
}

export const contributions: Partial<ShellContributions> = {
  canvas: LazyBoardPage,
  toolbar: Toolbar,
  overlays: [HelpDialog],
  hooks: [useFeatureShortcuts],
  useNewBoardImport: usePureRefNewBoardEntry,
};
