// Decides once per launch whether the first-run welcome screen shows. The
// onboarding state belongs to the chrome subsystem and is passed in.
import { useEffect, useRef, useState } from "react";
import { createLogger } from "../platform/logger";
import type { Board } from "../records/board";

const log = createLogger({ module: "WelcomeGate" });

export interface WelcomeOnboarding {
  isWelcomeCompleted(): boolean;
  markWelcomeCompleted(sampleBoardId?: string): void;
  /** Marks a checklist step as already done (an existing installation). */
  backfillStep(step: "create-board"): void;
  /** Tells the checklist that the back-fill decision is made. */
  settleBackfill(): void;
  /** The id of the sample board made by an earlier welcome, if any. */
  sampleBoardId(): string | null;
}

export interface WelcomeGateResult {
  shouldShow: boolean;
  decided: boolean;
}

export function useWelcomeGate(onboarding: WelcomeOnboarding, listBoards: () => Promise<Board[]>): WelcomeGateResult {
  const [decision, setDecision] = useState<{ show: boolean; decided: boolean }>({ show: false, decided: false });
  const started = useRef(false);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    if (onboarding.isWelcomeCompleted()) {
      onboarding.settleBackfill();
      setDecision({ show: false, decided: true });
      return;
    }
    listBoards().then(
      (boards) => {
        const sample = onboarding.sampleBoardId();
        if (boards.some((board) => board.id !== sample)) {
          onboarding.markWelcomeCompleted();
          onboarding.backfillStep("create-board");
          onboarding.settleBackfill();
          setDecision({ show: false, decided: true });
        } else {
          onboarding.settleBackfill();
          setDecision({ show: true, decided: true });
        }
      },
      (error: unknown) => {
        log.warn("Could not read the board list; skipping the welcome screen this launch", error);
        setDecision({ show: false, decided: true });
      },
    );
  }, [onboarding, listBoards]);

  return { shouldShow: decision.show && !onboarding.isWelcomeCompleted(), decided: decision.decided };
}
