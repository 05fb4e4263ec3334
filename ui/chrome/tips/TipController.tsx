// The onboarding tips over the open board: collects the signals (an item
// added, the canvas scrolled or dragged, an arrange), picks at most one tip by
// the rules and shows its card beside its anchor. Tips never show over a
// dialog, a menu, a gesture or a drag of files, nor before the welcome is done.
// Once every tip is seen it follows only which board is open (its signals
// belong to that board) until the tips are replayed.
import { useEffect, useMemo, useRef, useState, type Dispatch, type SetStateAction } from "react";
import { useStore } from "zustand";
import { onboardingEvents } from "@/app/onboarding/eventChannel";
import { onboarding, useOnboarding } from "@/app/onboarding/onboardingStore";
import type { HintId } from "@/app/onboarding/onboardingState";
import { useIsLayerOpen } from "@/app/utils/openLayers";
import { useIsCoarsePointer } from "@/app/utils/mediaQuery";
import { detectOs } from "@/app/platform/platform";
import { useGlobalSettings } from "@/app/settings/globalSettings";
import { boardStore } from "@/boards/store/boardStore";
import type { BoardPageOverlayProps } from "@/boards/page/extensions";
import { candidateTip, countOverlappingImages, SEEN_ALSO_WHEN, TIP_ANCHORS, tipText, type TipSignal } from "./tipRules";
import { TipCard } from "./TipCard";

const WHEEL_GESTURE_MS = 400;
const DRAG_DISTANCE = 8;

const isCanvas = (target: EventTarget | null) => target instanceof HTMLCanvasElement;

interface Signals {
  itemAdded: boolean;
  canvasScrolled: boolean;
}

const NO_SIGNALS: Signals = { itemAdded: false, canvasScrolled: false };

export function TipController({ filesOver }: BoardPageOverlayProps) {
  const anyUnseen = useOnboarding((s) => Object.values(s.state.hintsSeen).some((seen) => !seen));
  const boardId = useStore(boardStore.store, (s) => s.currentBoard?.id ?? null);
  // Kept out here, so that tips replayed on the same board find what was
  // already done on it; another board starts without any.
  const [signals, setSignals] = useState<Signals>(NO_SIGNALS);
  useEffect(() => setSignals(NO_SIGNALS), [boardId]);
  if (!anyUnseen) return null;
  return <ActiveTips filesOver={filesOver} signals={signals} setSignals={setSignals} />;
}

interface ActiveTipsProps {
  filesOver: boolean;
  signals: Signals;
  setSignals: Dispatch<SetStateAction<Signals>>;
}

/** Collects the signals and shows the tip; mounted only while some tip is unseen. */
function ActiveTips({ filesOver, signals, setSignals }: ActiveTipsProps) {
  const readOnly = useStore(boardStore.store, (s) => s.readOnly);
  const elements = useStore(boardStore.store, (s) => s.elements);
  const hintsSeen = useOnboarding((s) => s.state.hintsSeen);
  const welcomeCompleted = useOnboarding((s) => s.state.welcomeCompleted);
  const wheelMode = useGlobalSettings((s) => s.wheelMode);
  const coarsePointer = useIsCoarsePointer();
  const dialogOpen = useIsLayerOpen("modal");
  const menuOpen = useIsLayerOpen("menu");
  const [gesture, setGesture] = useState(false);

  // The overlap count is only needed for the tidy tip and is kept while a gesture runs.
  const lastOverlap = useRef(0);
  const overlappingImages = useMemo(() => {
    if (!signals.itemAdded || hintsSeen.tidy || coarsePointer) return 0;
    if (!gesture) lastOverlap.current = countOverlappingImages(elements);
    return lastOverlap.current;
  }, [signals.itemAdded, hintsSeen.tidy, coarsePointer, gesture, elements]);

  const candidate = candidateTip({ hintsSeen, ...signals, elementCount: elements.length, overlappingImages, coarsePointer });
  const suppressed = !welcomeCompleted || readOnly || dialogOpen || menuOpen || gesture || filesOver;
  const shown = suppressed ? null : candidate;

  const lastShown = useRef<HintId | null>(null);
  useEffect(() => {
    if (shown) lastShown.current = shown;
  }, [shown]);
  const candidateNow = useRef(candidate);
  candidateNow.current = candidate;

  useEffect(() => {
    const signal = (name: TipSignal) => {
      const last = lastShown.current;
      if (last && candidateNow.current === last && SEEN_ALSO_WHEN[last] === name) onboarding().actions.markHintSeen(last);
      if (name === "item-added") setSignals((s) => (s.itemAdded ? s : { ...s, itemAdded: true }));
      if (name === "canvas-scroll") setSignals((s) => (s.canvasScrolled ? s : { ...s, canvasScrolled: true }));
    };

    const offEvents = onboardingEvents.subscribe((event) => {
      if (event.type === "item.added") signal("item-added");
      else if (event.type === "arrange.used") signal("arrange-used");
    });

    let wheelTimer: ReturnType<typeof setTimeout> | undefined;
    let wheelActive = false;
    let pressed: { x: number; y: number; dragged: boolean } | null = null;
    const touches = new Set<number>();
    const update = () => setGesture(wheelActive || pressed !== null);

    const onWheel = (e: WheelEvent) => {
      if (!isCanvas(e.target)) return;
      signal("canvas-scroll");
      wheelActive = true;
      clearTimeout(wheelTimer);
      wheelTimer = setTimeout(() => {
        wheelActive = false;
        update();
      }, WHEEL_GESTURE_MS);
      update();
    };
    const onDown = (e: PointerEvent) => {
      if (!isCanvas(e.target)) return;
      if (e.pointerType === "touch") {
        touches.add(e.pointerId);
        if (touches.size >= 2) signal("canvas-scroll");
      }
      if (!pressed) pressed = { x: e.clientX, y: e.clientY, dragged: false };
      update();
    };
    const onMove = (e: PointerEvent) => {
      if (!pressed || pressed.dragged) return;
      if (Math.hypot(e.clientX - pressed.x, e.clientY - pressed.y) < DRAG_DISTANCE) return;
      pressed.dragged = true;
      signal("canvas-drag");
    };
    const endGesture = () => {
      touches.clear();
      pressed = null;
      update();
    };
    const onUp = (e: PointerEvent) => {
      if (e.pointerType === "touch") {
        touches.delete(e.pointerId);
        if (touches.size > 0) return;
      }
      if (pressed) endGesture();
    };
    const onHidden = () => {
      if (document.visibilityState === "hidden") endGesture();
    };
    window.addEventListener("wheel", onWheel, { capture: true, passive: true });
    window.addEventListener("pointerdown", onDown, true);
    window.addEventListener("pointermove", onMove, true);
    window.addEventListener("pointerup", onUp, true);
    window.addEventListener("pointercancel", onUp, true);
    window.addEventListener("lostpointercapture", endGesture, true);
    window.addEventListener("blur", endGesture);
    document.addEventListener("visibilitychange", onHidden);
    return () => {
      offEvents();
      clearTimeout(wheelTimer);
      window.removeEventListener("wheel", onWheel, { capture: true });
      window.removeEventListener("pointerdown", onDown, true);
      window.removeEventListener("pointermove", onMove, true);
      window.removeEventListener("pointerup", onUp, true);
      window.removeEventListener("pointercancel", onUp, true);
      window.removeEventListener("lostpointercapture", endGesture, true);
      window.removeEventListener("blur", endGesture);
      document.removeEventListener("visibilitychange", onHidden);
    };
  }, [setSignals]);

  if (!shown) return null;
  const text = tipText(shown, { coarsePointer, mac: detectOs() === "macos", wheelMode });
  return <TipCard key={shown} anchorTestId={TIP_ANCHORS[shown]} text={text} onDismiss={() => onboarding().actions.markHintSeen(shown)} />;
}
