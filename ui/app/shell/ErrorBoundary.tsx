import { Component, type ContextType, type ErrorInfo, type ReactNode } from "react";
import { Button } from "../design/Button";
import { ShellContributionsContext } from "../contributions";
import { createLogger } from "../platform/logger";

const log = createLogger();

interface State {
  error: Error | null;
  componentStack: string | null;
}

/** Replaces the whole interface with an error page after any rendering error below it. */
export class ErrorBoundary extends Component<{ children: ReactNode }, State> {
  static contextType = ShellContributionsContext;
  declare context: ContextType<typeof ShellContributionsContext>;
  state: State = { error: null, componentStack: null };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    log.error("ErrorBoundary caught an error:", { error, componentStack: info.componentStack });
    this.setState({ componentStack: info.componentStack ?? null });
  }

  render(): ReactNode {
    const { error, componentStack } = this.state;
    if (!error) return this.props.children;
    const Feedback = this.context.feedbackTrigger;
    return (
      <div role="alert" data-testid="error-page" className="flex h-app w-screen items-center justify-center overflow-auto bg-canvas p-6 text-text-primary">
        <div className="flex w-full max-w-[640px] flex-col gap-4">
          <h1 className="m-0 font-display text-2xl font-semibold">Application Error</h1>
          <p className="m-0 text-text-secondary">Plixta encountered an error and cannot continue. Please restart the application.</p>
          <div className="rounded-lg border border-border-medium bg-surface p-4">
            <h2 className="m-0 mb-2 text-sm font-semibold">Error Details:</h2>
            <pre className="m-0 whitespace-pre-wrap break-words font-mono text-xs">{error.toString()}</pre>
            {componentStack && (
              <>
                <h2 className="m-0 mb-2 mt-4 text-sm font-semibold">Component Stack:</h2>
                <pre className="m-0 max-h-60 overflow-auto whitespace-pre-wrap font-mono text-xs">{componentStack}</pre>
              </>
            )}
          </div>
          <Button variant="primary" size="lg" onClick={() => window.location.reload()}>
            Reload Application
          </Button>
          {Feedback && <Feedback label="Report this problem" appearance="text" category="bug" message={error.message} />}
        </div>
      </div>
    );
  }
}
