// The root component: wires the stores, hooks and adapters together and fills
// the application shell's slots from the feature folders' contributions.
import { Suspense, useEffect, useMemo, useRef, type ComponentType } from "react";
import { useShellContributions, type AuthInfo, type OpenBoardInfo, type ShellContributions } from "./contributions";
import { AppShell, CompactHidden } from "./shell/AppShell";
import { DefaultHeader, EmptyCanvas, EmptySidebar, CompactBar } from "./shell/DefaultSlots";
import { DockedSidebarColumn } from "./shell/SidebarHandle";
import { MobileFitButton } from "./shell/MobileControls";
import { TooltipProvider } from "./design/Overlays";
import { ToastHost } from "./design/ToastHost";
import { useAppStore, loadSidebarPreference } from "./store/appStore";
import { useIsCompact } from "./utils/mediaQuery";
import { useAutoSave } from "./hooks/useAutoSave";
import { useStaleSessionRecovery } from "./hooks/useStaleSessionRecovery";
import { useAdapters } from "./platform/AdapterProvider";
import { useRealtimeBoardChanges } from "./shell/useRealtimeBoardChanges";
import { createStorageService } from "./platform/storageService";
import type { RemotePullHooks } from "./shell/remoteBoardPull";
import { useInitialImageSizeBinding } from "./hooks/useInitialImageSizeBinding";
import { publishAuthState } from "./store/authState";
import { syncStatus } from "./store/syncStatus";
import { useStore } from "zustand";
import { createLogger } from "./platform/logger";

const log = createLogger({ module: "App" });

const IMAGE_CLEANUP_DELAY_MS = 2000;

const noBoard = (): OpenBoardInfo => ({ open: false, hasElements: false });
const signedOut = (): AuthInfo => ({ signedIn: false, needsRefresh: false, userId: null, checkAuthStatus: () => undefined });
const storage = createStorageService();

/** What the shell takes from the contributions, with the defaults for what nobody contributes; the value never changes while mounted. */
function shellParts(contributions: Partial<ShellContributions>) {
  const DefaultHeaderWithNavigation: ComponentType = () => <DefaultHeader boardNavigation={contributions.boardNavigation} />;
  const remotePullHooks: RemotePullHooks = {
    openBoard: () => null,
    loadIfNewer: () => undefined,
    reloadCurrentBoard: async () => undefined,
    reloadBoardList: async () => useAppStore.getState().setBoards(await storage.listBoards()),
    ...contributions.remotePull,
  };
  return {
    useOpenBoard: contributions.useOpenBoard ?? noBoard,
    useAuth: contributions.useAuth ?? signedOut,
    extraHooks: contributions.hooks ?? [],
    useAutoRepublish: contributions.useAutoRepublish ?? (() => undefined),
    remotePullHooks,
    Header: contributions.header ?? DefaultHeaderWithNavigation,
  };
}
const currentBoards = () => useAppStore.getState().boards;

/** The sidebar follows the layout: it closes when the window turns narrow and takes the stored preference when it widens. */
function useSidebarFollowsLayout(compactLayout: boolean): void {
  const previous = useRef(compactLayout);
  useEffect(() => {
    if (previous.current === compactLayout) return;
    previous.current = compactLayout;
    const store = useAppStore.getState();
    if (compactLayout) {
      if (store.sidebarOpen) useAppStore.setState({ sidebarOpen: false });
    } else if (!store.compactMode) {
      const wanted = loadSidebarPreference();
      if (store.sidebarOpen !== wanted) useAppStore.setState({ sidebarOpen: wanted });
    }
  }, [compactLayout]);
}

export function App() {
  const contributions = useShellContributions();
  const { useOpenBoard, useAuth, extraHooks, useAutoRepublish, remotePullHooks, Header } = useMemo(() => shellParts(contributions), [contributions]);
  const compactLayout = useIsCompact();
  useSidebarFollowsLayout(compactLayout);
  for (const hook of extraHooks) hook();

  const auth = useAuth();
  useEffect(() => {
    Promise.resolve()
      .then(() => auth.checkAuthStatus())
      .catch((error: unknown) => log.error("Auth status check failed:", error));
    // once per mount
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  useStaleSessionRecovery(auth);
  useEffect(() => publishAuthState({ signedIn: auth.signedIn, userId: auth.signedIn ? auth.userId : null }), [auth.signedIn, auth.userId]);
  useInitialImageSizeBinding(auth.signedIn ? auth.userId : null, contributions.usePreferenceSync);

  const { imageStorage } = useAdapters();

  useEffect(() => {
    const timer = setTimeout(() => {
      imageStorage.cleanupOrphanImages([], Math.floor(Date.now() / 1000)).catch(() => undefined);
    }, IMAGE_CLEANUP_DELAY_MS);
    return () => clearTimeout(timer);
  }, [imageStorage]);

  const theme = useAppStore((s) => s.theme);
  useEffect(() => {
    document.documentElement.setAttribute("data-theme", theme);
  }, [theme]);

  const { savedGeneration } = useAutoSave(contributions.autoSave, { delay: 500, enabled: true });

  const compactMode = useAppStore((s) => s.compactMode);
  const sidebarOpen = useAppStore((s) => s.sidebarOpen);
  const toggleSidebar = useAppStore((s) => s.toggleSidebar);
  const board = useOpenBoard();
  const { realtime } = useAdapters();
  const pushedSyncCycles = useStore(syncStatus(), (s) => s.pushedSyncCycles);
  useAutoRepublish({ boardId: board.open ? (board.cloudId ?? null) : null, editToken: savedGeneration, pushToken: pushedSyncCycles, enabled: auth.signedIn });
  useRealtimeBoardChanges({
    realtime,
    userId: auth.signedIn ? auth.userId : null,
    openBoard: board.open && board.id ? { id: board.id, cloudId: board.cloudId } : null,
    boards: currentBoards,
    pullHooks: remotePullHooks,
  });

  const Sidebar = contributions.sidebar ?? EmptySidebar;
  const Canvas = contributions.canvas ?? EmptyCanvas;
  const Footer = contributions.footer;
  const Toolbar = contributions.toolbar;
  const extraOverlays = contributions.overlays ?? [];

  let footer = null;
  if (compactMode) footer = <CompactBar />;
  else if (board.open && Footer && !compactLayout) footer = <Footer />;

  return (
    <TooltipProvider delayDuration={200}>
      <AppShell
        platform="desktop"
        width="100vw"
        background="var(--canvas)"
        color="var(--text-primary)"
        banner={null}
        sidebar={
          !compactLayout && (
            <CompactHidden compact={compactMode}>
              <DockedSidebarColumn open={sidebarOpen} onToggle={toggleSidebar}>
                <Sidebar variant="docked" />
              </DockedSidebarColumn>
            </CompactHidden>
          )
        }
        header={
          compactLayout ? (
            <Header />
          ) : (
            <CompactHidden compact={compactMode}>
              <Header />
            </CompactHidden>
          )
        }
        canvas={
          <Suspense fallback={<EmptyCanvas />}>
            <Canvas />
          </Suspense>
        }
        footer={footer}
        toolbar={board.open && !compactMode && Toolbar ? <Toolbar /> : null}
        overlays={
          <>
            {compactLayout && (
              <CompactHidden compact={compactMode}>{sidebarOpen && <Sidebar variant="drawer" />}</CompactHidden>
            )}
            {compactLayout && board.open && (
              <MobileFitButton disabled={!board.hasElements} onFit={() => board.fitToContent?.()} />
            )}
            {extraOverlays.map((Overlay, index) => (
              <Suspense key={index} fallback={null}>
                <Overlay />
              </Suspense>
            ))}
            <ToastHost theme={theme} headerShown={!compactMode} />
          </>
        }
      />
    </TooltipProvider>
  );
}
