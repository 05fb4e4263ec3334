import { afterEach, describe, expect, it, vi } from "vitest";
import { act, render, screen } from "@testing-library/react";
import { emitOnboardingEvent } from "@/app/onboarding/eventChannel";
import { onboarding } from "@/app/onboarding/onboardingStore";
import { HINT_IDS } from "@/app/onboarding/onboardingState";
import { TipController } from "./TipController";

globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
} as unknown as typeof ResizeObserver;

afterEach(() => vi.restoreAllMocks());

/** The event types that still have a listener on the window, of those added since the call. */
function liveWindowListeners(): () => string[] {
  const live: Array<{ type: string; listener: unknown; capture: boolean }> = [];
  const capture = (options: unknown) => (typeof options === "boolean" ? options : !!(options as AddEventListenerOptions | undefined)?.capture);
  const add = window.addEventListener.bind(window);
  const remove = window.removeEventListener.bind(window);
  vi.spyOn(window, "addEventListener").mockImplementation((type: string, listener: EventListenerOrEventListenerObject, options?: boolean | AddEventListenerOptions) => {
    live.push({ type, listener, capture: capture(options) });
    add(type, listener, options);
  });
  vi.spyOn(window, "removeEventListener").mockImplementation((type: string, listener: EventListenerOrEventListenerObject, options?: boolean | EventListenerOptions) => {
    const at = live.findIndex((l) => l.type === type && l.listener === listener && l.capture === capture(options));
    if (at >= 0) live.splice(at, 1);
    remove(type, listener, options);
  });
  return () => live.map((l) => l.type).sort();
}

const seeAll = () => HINT_IDS.forEach((id) => onboarding().actions.markHintSeen(id));

describe("the tip controller", () => {
  it("listens to the page only while some tip is unseen", () => {
    seeAll();
    const live = liveWindowListeners();
    const view = render(<TipController canvas={() => null} filesOver={false} />);
    expect(live()).toEqual([]);

    act(() => onboarding().actions.resetHintsSeen());
    expect(live()).toEqual(expect.arrayContaining(["pointerdown", "pointerup", "wheel"]));

    act(seeAll);
    expect(live()).toEqual([]);
    view.unmount();
  });

  it("hides its tip while files are dragged over the window and shows it again after", () => {
    act(() => {
      onboarding().actions.resetHintsSeen();
      onboarding().actions.completeWelcome();
    });
    // The tips' anchor, with a size (jsdom lays nothing out).
    const toolbar = document.body.appendChild(document.createElement("div"));
    toolbar.dataset.testid = "toolbar";
    vi.spyOn(toolbar, "getBoundingClientRect").mockReturnValue(new DOMRect(0, 0, 400, 40));
    const view = render(<TipController canvas={() => null} filesOver={false} />);
    act(() => emitOnboardingEvent({ type: "item.added", boardId: null, elementType: "image" }));
    expect(screen.getByTestId("onboarding-tip")).toBeTruthy();

    view.rerender(<TipController canvas={() => null} filesOver />);
    expect(screen.queryByTestId("onboarding-tip")).toBeNull();

    view.rerender(<TipController canvas={() => null} filesOver={false} />);
    expect(screen.getByTestId("onboarding-tip")).toBeTruthy();
    view.unmount();
    toolbar.remove();
  });
});
