// The status bar under the open board: item count, the centre group (grid,
// window pin, sync status, realtime pill) and the zoom controls. It renders
// nothing without an open board or in a narrow window.
import { useStore } from "zustand";
import { boardStore } from "@/boards/store/boardStore";
import { globalSettings } from "@/app/settings/globalSettings";
import { formatItemCount } from "@/app/design/format";
import { useIsCompact } from "@/app/utils/mediaQuery";
import { useRealtimeStatus } from "@/app/store/realtimeHealth";
import { unsupportedText, useWindowPin, windowPin } from "../windowPin/windowPin";
import { isAtOrigin, isFitted, zoomPercent } from "./footerModel";
import { GridToggle, PinButton, RealtimePill, SyncStatusButton, ZoomControls } from "./FooterParts";
import { useFooterSync } from "./footerSync";

const toggleGrid = () => {
  const settings = globalSettings().getState();
  settings.setShowGrid(!settings.showGrid);
};

/** The window pin button, in the footer and in the compact bar that replaces it in compact mode. */
export function FooterPin() {
  const support = useWindowPin((s) => s.support);
  const applied = useWindowPin((s) => s.applied);
  return (
    <PinButton
      supported={support === null ? null : support.supported}
      unsupportedText={unsupportedText(support?.reason ?? null)}
      pinned={applied && support?.supported === true}
      onToggle={() => void windowPin().toggleWithFeedback()}
    />
  );
}

function FooterZoom() {
  const viewport = useStore(boardStore.store, (s) => s.viewport);
  const count = useStore(boardStore.store, (s) => s.elements.length);
  // The fit viewport depends on the elements and the canvas size; both re-render this.
  useStore(boardStore.store, (s) => s.elements);
  useStore(boardStore.store, (s) => s.canvasSize);
  const fit = count > 0 ? boardStore.actions.getFitToContentViewport() : null;
  return (
    <ZoomControls
      percent={zoomPercent(viewport.zoom)}
      fitted={isFitted(viewport, count, fit)}
      atOrigin={isAtOrigin(viewport)}
      onFit={() => boardStore.actions.resetViewport()}
      onReset={() => boardStore.actions.resetToOrigin()}
      onZoomIn={() => boardStore.actions.zoomIn()}
      onZoomOut={() => boardStore.actions.zoomOut()}
    />
  );
}

export function Footer() {
  const open = useStore(boardStore.store, (s) => s.currentBoard !== null);
  const compact = useIsCompact();
  const count = useStore(boardStore.store, (s) => s.elements.length);
  const selected = useStore(boardStore.store, (s) => s.selectedIds.length);
  const grid = useStore(boardStore.store, (s) => s.grid);
  const realtime = useRealtimeStatus();
  const sync = useFooterSync();
  if (!open || compact) return null;
  return (
    <footer
      id="app-footer"
      data-testid="app-footer"
      className="flex h-[var(--footer-height)] shrink-0 items-center justify-between gap-2 border-t border-border-light bg-surface px-4 text-xs text-text-secondary"
    >
      <div aria-live="polite" data-testid="item-count" className="min-w-20 tabular-nums">
        {formatItemCount(count, selected)}
      </div>
      <div className="flex items-center gap-2">
        <GridToggle enabled={grid.enabled} size={grid.size} onToggle={toggleGrid} />
        <FooterPin />
        {sync.signedIn && <SyncStatusButton inputs={sync.inputs} onClick={sync.onClick} />}
        <RealtimePill status={realtime} />
      </div>
      <FooterZoom />
    </footer>
  );
}
