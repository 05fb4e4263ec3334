// The page's entry: start loading the fonts, assemble the platform adapters
// once, and render the root.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./assets/styles.css";
import { installEventHub } from "./app/platform/transport";
import { createPlatformAdapters } from "./app/platform/createPlatformAdapters";
import { AdapterProvider } from "./app/platform/AdapterProvider";
import { ErrorBoundary } from "./app/shell/ErrorBoundary";
import { App } from "./app/App";
import { contributions } from "./app/contributions";
import { configureAppStore } from "./app/store/appStore";

installEventHub();

// The canvas measures text with these families; loading is not awaited.
if (typeof document !== "undefined" && document.fonts) {
  for (const family of ["Outfit", "Inter", "JetBrains Mono"]) {
    document.fonts.load(`16px "${family}"`).catch(() => undefined);
  }
}

configureAppStore({
  planMove: contributions.planMove ?? null,
  getViewerId: contributions.getViewerId ?? (() => null),
});
const adapters = createPlatformAdapters(contributions.adapters);

const rootElement = document.getElementById("root");
if (rootElement) {
  createRoot(rootElement).render(
    <StrictMode>
      <ErrorBoundary>
        <AdapterProvider adapters={adapters}>
          <App />
        </AdapterProvider>
      </ErrorBoundary>
    </StrictMode>,
  );
}
