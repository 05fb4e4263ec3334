// The getting-started checklist in the lower left of the content area: five
// first steps, folded into a pill or expanded, closed for good by its cross
// or 4 s after the last step is done. It never shows over a dialog or a tip.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { Check, ChevronDown, ChevronUp, X } from "lucide-react";
import { onboarding, useOnboarding } from "@/app/onboarding/onboardingStore";
import { CHECKLIST_IDS } from "@/app/onboarding/onboardingState";
import { useIsLayerOpen } from "@/app/utils/openLayers";
import { useIsCompact } from "@/app/utils/mediaQuery";
import { joinClassNames } from "@/app/design/classNames";
import { checklistVisible, CHECKLIST_LABELS, COMPLETION_CLOSE_MS, COMPLETION_TEXT, placeChecklist, progress, startsExpanded } from "./checklistRules";

function usePlacement(): { left: number; bottom: number } | null {
  const [placement, setPlacement] = useState<{ left: number; bottom: number } | null>(null);
  useEffect(() => {
    let frame = 0;
    const measure = () => {
      const content = document.querySelector('[data-testid="app-shell-content"]')?.getBoundingClientRect() ?? null;
      const footer = document.querySelector('[data-testid="app-footer"]')?.getBoundingClientRect() ?? null;
      const next = placeChecklist(content, footer, window.innerHeight);
      setPlacement((old) => (old && old.left === next.left && old.bottom === next.bottom ? old : next));
    };
    const schedule = () => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        measure();
      });
    };
    const sizes = new ResizeObserver(schedule);
    let observed: Element[] = [];
    const observe = () => {
      const targets = ['[data-testid="app-shell-content"]', '[data-testid="app-footer"]'].map((q) => document.querySelector(q)).filter((e): e is Element => e !== null);
      if (targets.length === observed.length && targets.every((t, i) => t === observed[i])) return;
      sizes.disconnect();
      targets.forEach((t) => sizes.observe(t));
      observed = targets;
      schedule();
    };
    // The footer comes and goes with the open board; the tree is watched for it.
    const tree = new MutationObserver(observe);
    tree.observe(document.body, { childList: true, subtree: true });
    observe();
    measure();
    window.addEventListener("resize", schedule);
    return () => {
      cancelAnimationFrame(frame);
      tree.disconnect();
      sizes.disconnect();
      window.removeEventListener("resize", schedule);
    };
  }, []);
  return placement;
}

export default function Checklist() {
  const store = useOnboarding((s) => s);
  const narrow = useIsCompact();
  const dialogOpen = useIsLayerOpen("modal");
  const tipShowing = useIsLayerOpen("hint");
  const visible = checklistVisible({ store, narrow, dialogOpen, tipShowing });
  const [expanded, setExpanded] = useState(() => startsExpanded(store));
  const placement = usePlacement();
  const panel = useRef<HTMLElement>(null);
  const returnTo = useRef<Element | null>(null);
  const { done, total } = progress(store);
  const complete = done === total;

  // Every new open request expands it.
  const request = store.checklistExpandRequest;
  useEffect(() => {
    if (request > 0) setExpanded(true);
  }, [request]);

  useEffect(() => {
    if (visible && expanded && !complete) onboarding().actions.markChecklistShown();
  }, [visible, expanded, complete]);

  useEffect(() => {
    if (!visible || !complete) return;
    const timer = setTimeout(() => onboarding().actions.dismissChecklist(), COMPLETION_CLOSE_MS);
    return () => clearTimeout(timer);
  }, [visible, complete]);

  // Focus that was inside the expanded list and fell to the body goes back where it came from.
  const showingExpanded = visible && expanded && placement !== null;
  useLayoutEffect(() => {
    if (showingExpanded) return;
    const target = returnTo.current;
    returnTo.current = null;
    if (document.activeElement === document.body && target instanceof HTMLElement && target.isConnected) target.focus();
  }, [showingExpanded]);

  if (!visible || !placement) return null;
  const text = `${done} of ${total}`;
  const shell = "fixed rounded-lg border border-border-light bg-surface-elevated shadow-lg";
  const style = { left: placement.left, bottom: placement.bottom, zIndex: "var(--z-checklist)" };

  if (complete) {
    return (
      <section aria-label="Getting started" className={joinClassNames(shell, "w-72 max-w-80 p-4 text-sm")} style={style}>
        <p role="status" aria-live="polite">
          {COMPLETION_TEXT}
        </p>
      </section>
    );
  }
  if (!expanded) {
    return (
      <button
        type="button"
        data-space-activates=""
        aria-label="Open the getting started list"
        aria-expanded={false}
        onClick={() => setExpanded(true)}
        className="fixed flex items-center gap-2 rounded-full border border-border-light bg-surface-elevated px-3 py-1.5 text-xs shadow-lg"
        style={style}
      >
        <span className="tabular-nums">{text}</span>
        <ChevronUp size={14} aria-hidden="true" />
      </button>
    );
  }
  return (
    <section
      ref={panel}
      aria-label="Getting started"
      data-testid="getting-started"
      onFocus={(event) => {
        if (returnTo.current === null && !panel.current?.contains(event.relatedTarget as Node | null)) returnTo.current = event.relatedTarget as Element | null;
      }}
      className={joinClassNames(shell, "w-72 max-w-80 p-4")}
      style={style}
    >
      <header className="flex items-center gap-2">
        <h2 className="flex-1 text-sm font-semibold">Getting started</h2>
        <span aria-live="polite" className="text-xs tabular-nums text-text-secondary">
          {text}
        </span>
        <button type="button" data-space-activates="" aria-label="Collapse the getting started list" aria-expanded={true} onClick={() => setExpanded(false)} className="rounded p-1 hover:bg-hover-overlay">
          <ChevronDown size={14} aria-hidden="true" />
        </button>
        <button type="button" data-space-activates="" aria-label="Close the getting started list" onClick={() => onboarding().actions.dismissChecklist()} className="rounded p-1 hover:bg-hover-overlay">
          <X size={14} aria-hidden="true" />
        </button>
      </header>
      <ul className="mt-3 flex flex-col gap-2">
        {CHECKLIST_IDS.map((id) => {
          const stepDone = store.state.checklist[id].done;
          return (
            <li key={id} className="flex items-center gap-2 text-sm">
              <span className={joinClassNames("flex h-4 w-4 shrink-0 items-center justify-center rounded-full border", stepDone ? "border-success bg-success text-text-inverse" : "border-border-medium")}>
                {stepDone && <Check size={10} aria-hidden="true" />}
              </span>
              <span className={stepDone ? "text-text-tertiary line-through" : undefined}>{CHECKLIST_LABELS[id]}</span>
              <span className="sr-only">{stepDone ? "Done" : "Not done yet"}</span>
            </li>
          );
        })}
      </ul>
    </section>
  );
}
