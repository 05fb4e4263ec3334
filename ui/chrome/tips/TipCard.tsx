// One tip card beside its anchor (an element found by its data-testid). No
// card while the anchor is missing or has no size. The layer lets pointer
// events through except on the card; Escape and "Got it" dismiss it.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { Button } from "@/app/design/Button";
import { useOpenLayer } from "@/app/utils/openLayers";
import { placeTipCard, TIP_CARD_WIDTH } from "./tipRules";

type Placement = ReturnType<typeof placeTipCard>;

function usePlacement(anchorTestId: string): Placement | null {
  const [placement, setPlacement] = useState<Placement | null>(null);
  useEffect(() => {
    let anchor: Element | null = null;
    const sizes = new ResizeObserver(() => place());
    const place = () => {
      const box = anchor?.getBoundingClientRect();
      if (!box || (box.width === 0 && box.height === 0)) return setPlacement(null);
      const next = placeTipCard(box, { width: window.innerWidth, height: window.innerHeight });
      setPlacement((old) => (old && old.left === next.left && old.top === next.top && old.bottom === next.bottom ? old : next));
    };
    const find = () => {
      const found = document.querySelector(`[data-testid="${anchorTestId}"]`);
      if (found !== anchor) {
        if (anchor) sizes.unobserve(anchor);
        anchor = found;
        if (anchor) sizes.observe(anchor);
      }
      place();
    };
    const tree = new MutationObserver(find);
    tree.observe(document.body, { childList: true, subtree: true });
    sizes.observe(document.documentElement);
    find();
    window.addEventListener("resize", place);
    window.addEventListener("scroll", place, true);
    return () => {
      tree.disconnect();
      sizes.disconnect();
      window.removeEventListener("resize", place);
      window.removeEventListener("scroll", place, true);
    };
  }, [anchorTestId]);
  return placement;
}

export function TipCard({ anchorTestId, text, onDismiss }: { anchorTestId: string; text: string; onDismiss(): void }) {
  const placement = usePlacement(anchorTestId);
  const card = useRef<HTMLDivElement>(null);
  const returnTo = useRef<Element | null>(null);
  useOpenLayer("hint", placement !== null);

  useLayoutEffect(() => {
    returnTo.current = document.activeElement;
  }, []);

  const dismiss = () => {
    const inside = card.current?.contains(document.activeElement);
    onDismiss();
    if (inside && returnTo.current instanceof HTMLElement && returnTo.current.isConnected) returnTo.current.focus();
  };
  const dismissRef = useRef(dismiss);
  dismissRef.current = dismiss;

  useEffect(() => {
    if (!placement) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      event.stopPropagation();
      dismissRef.current();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [placement !== null]);

  if (!placement) return null;
  return (
    <div className="pointer-events-none fixed inset-0" style={{ zIndex: "var(--z-hint)" }}>
      <div
        ref={card}
        role="status"
        aria-live="polite"
        aria-labelledby="tip-label"
        data-testid="onboarding-tip"
        onFocus={(event) => {
          if (!card.current?.contains(event.relatedTarget as Node | null) && event.relatedTarget) returnTo.current = event.relatedTarget as Element;
        }}
        className="rise-in pointer-events-auto absolute rounded-lg border border-border-light bg-surface-elevated p-4 text-sm text-text-primary shadow-lg"
        style={{ width: TIP_CARD_WIDTH, left: placement.left, top: placement.top, bottom: placement.bottom, ["--rise-from" as string]: "4px" }}
      >
        <span id="tip-label" className="sr-only">
          Tip
        </span>
        <p>{text}</p>
        <div className="mt-2 flex justify-end">
          <Button variant="ghost" size="sm" data-space-activates="" onClick={dismiss}>
            Got it
          </Button>
        </div>
      </div>
    </div>
  );
}
