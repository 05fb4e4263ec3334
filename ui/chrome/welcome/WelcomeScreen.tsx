// The first-run welcome: a full-window modal layer that cannot be dismissed,
// offering the sample board or an empty board. While it is up every other
// child of the body is hidden from assistive technology and inert.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { Button } from "@/app/design/Button";

export interface WelcomeScreenProps {
  busy: "sample" | "empty" | null;
  error: string | null;
  onOpenSample(): void;
  onStartEmpty(): void;
}

const FOCUSABLE = 'button:not([disabled]), a[href], input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/** Hides every other child of the body while the container exists; only attributes that were absent are set and later removed. */
function useIsolate(container: HTMLElement): void {
  useLayoutEffect(() => {
    const touched: Array<[Element, "aria-hidden" | "inert"]> = [];
    for (const child of Array.from(document.body.children)) {
      if (child === container) continue;
      for (const name of ["aria-hidden", "inert"] as const) {
        if (child.hasAttribute(name)) continue;
        child.setAttribute(name, name === "aria-hidden" ? "true" : "");
        touched.push([child, name]);
      }
    }
    return () => {
      for (const [child, name] of touched) child.removeAttribute(name);
    };
  }, [container]);
}

export function WelcomeScreen({ busy, error, onOpenSample, onStartEmpty }: WelcomeScreenProps) {
  const [container] = useState(() => {
    const element = document.createElement("div");
    element.dataset.welcomeLayer = "";
    return element;
  });
  useLayoutEffect(() => {
    document.body.appendChild(container);
    return () => container.remove();
  }, [container]);
  useIsolate(container);

  const dialog = useRef<HTMLDivElement>(null);
  const first = useRef<HTMLButtonElement>(null);
  useEffect(() => first.current?.focus(), []);

  // Focus that leaves the dialog (a click elsewhere, the address bar) comes back on the next Tab.
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      return;
    }
    if (event.key !== "Tab" || !dialog.current) return;
    const items = Array.from(dialog.current.querySelectorAll<HTMLElement>(FOCUSABLE));
    if (items.length === 0) return;
    event.preventDefault();
    const at = items.indexOf(document.activeElement as HTMLElement);
    const next = at === -1 ? (event.shiftKey ? items.length - 1 : 0) : (at + (event.shiftKey ? -1 : 1) + items.length) % items.length;
    items[next]!.focus();
  };

  useEffect(() => {
    const outside = (event: globalThis.KeyboardEvent) => {
      if (!dialog.current || dialog.current.contains(document.activeElement)) return;
      if (event.key === "Escape") {
        event.preventDefault();
        event.stopPropagation();
      } else if (event.key === "Tab") {
        event.preventDefault();
        dialog.current.querySelector<HTMLElement>(FOCUSABLE)?.focus();
      }
    };
    document.addEventListener("keydown", outside, true);
    return () => document.removeEventListener("keydown", outside, true);
  }, []);

  const running = busy !== null;
  return createPortal(
    <div
      data-testid="welcome-screen"
      className="fixed inset-0 flex items-center justify-center overflow-auto bg-canvas p-6"
      style={{ zIndex: "var(--z-modal)" }}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) event.preventDefault();
      }}
    >
      <div
        ref={dialog}
        role="dialog"
        aria-modal="true"
        aria-labelledby="welcome-title"
        aria-describedby="welcome-description"
        onKeyDown={onKeyDown}
        className="rise-in w-full max-w-xl rounded-xl border border-border-light bg-surface-elevated p-8 shadow-xl"
      >
        <h1 id="welcome-title" className="font-display text-2xl font-semibold text-text-primary">
          Welcome to Plixta
        </h1>
        <p id="welcome-description" className="sr-only">
          First run. Open the sample board or start with an empty board. Neither needs an account.
        </p>
        <p className="mt-2 text-sm text-text-secondary">Free on this computer. No account needed.</p>
        <div className="mt-6 flex flex-col gap-3">
          <Button ref={first} variant="primary" size="lg" fullWidth data-space-activates="" disabled={running} loading={busy === "sample"} onClick={onOpenSample}>
            {busy === "sample" ? "Setting up the board" : "Open the sample board"}
          </Button>
          <Button variant="secondary" size="lg" fullWidth data-space-activates="" disabled={running} loading={busy === "empty"} onClick={onStartEmpty}>
            {busy === "empty" ? "Creating the board" : "Start with an empty board"}
          </Button>
        </div>
        {error && (
          <p role="alert" className="mt-4 text-sm text-error">
            {error}
          </p>
        )}
      </div>
    </div>,
    container,
  );
}
