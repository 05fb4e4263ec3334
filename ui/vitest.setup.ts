import { afterEach } from "vitest";
import { cleanup } from "@testing-library/react";
import { loadSourcePolicy } from "./images/sources/sourcePolicy";

// The app loads the image source policy before any board enters the board store; tests start with it loaded.
await loadSourcePolicy();

afterEach(() => cleanup());

// jsdom has no matchMedia; a window that matches no query (a wide desktop window).
if (typeof window !== "undefined" && typeof window.matchMedia !== "function") {
  window.matchMedia = (query: string) =>
    ({
      matches: false,
      media: query,
      onchange: null,
      addEventListener: () => undefined,
      removeEventListener: () => undefined,
      addListener: () => undefined,
      removeListener: () => undefined,
      dispatchEvent: () => false,
    }) as MediaQueryList;
}
