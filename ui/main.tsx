// The page's entry: start loading the fonts, assemble the platform adapters
// once, and render the root.
import "./app/validationConfig"; // first: configures validation before any schema exists
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./assets/styles.css";
import { installEventHub } from "./app/platform/core/shell";
import { createPlatformAdapters } from "./app/platform/createPlatformAdapters";
import { AdapterProvider } from "./app/platform/AdapterProvider";
import { ErrorBoundary } from "./app/shell/ErrorBoundary";
import { App } from "./app/App";
import { mergeContributions, ShellContributionsProvider } from "./app/contributions";
import { contributions as boards } from "./boards/contributions";
import { contributions as boardExport } from "./export/contributions";
import { contributions as features } from "./features/contributions";
import { contributions as settings } from "./settings/contributions";
import { contributions as chrome } from "./chrome/contributions";
import { contributions as cloud } from "./cloud/contributions";
import { onboarding } from "./app/onboarding/onboardingStore";
import { contributions as updates } from "./app/update/contributions";
import { configureAppStore } from "./app/store/appStore";

installEventHub();
// The onboarding state hears every onboarding event from before the first render on, for the page's lifetime.
onboarding().bind();

// The canvas measures text with these families; loading is not awaited.
if (typeof document !== "undefined" && document.fonts) {
  for (const family of ["Outfit", "Inter", "JetBrains Mono"]) {
    document.fonts.load(`16px "${family}"`).catch(() => undefined);
  }
}

// The folders that fill the shell's slots, in order (lists are concatenated in it).
const contributions = mergeContributions([updates, boards, boardExport, chrome, features, cloud, settings]);

configureAppStore({
  planMove: contributions.planMove ?? null,
  getViewerId: contributions.getViewerId ?? (() => null),
});
const adapters = createPlatformAdapters();

const rootElement = document.getElementById("root");
if (rootElement) {
  createRoot(rootElement).render(
    <StrictMode>
      <ShellContributionsProvider value={contributions}>
        <ErrorBoundary>
          <AdapterProvider adapters={adapters}>
            <App />
          </AdapterProvider>
        </ErrorBoundary>
      </ShellContributionsProvider>
    </StrictMode>,
  );
}
