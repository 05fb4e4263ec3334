// The shell's welcome overlay: asks the gate once per launch whether this is
// a first run, then shows the welcome until it is completed by any route (a
// choice, or a session that exists: a signed-in user never stays on it).
import { lazy, useEffect } from "react";
import { useWelcomeGate, type WelcomeOnboarding } from "@/app/hooks/useWelcomeGate";
import { onboarding, useOnboarding } from "@/app/onboarding/onboardingStore";
import { useAuthState } from "@/app/store/authState";
import { storageService } from "@/boards/runtime";

// Only a first run shows it, so its code loads once the gate has decided to.
const Welcome = lazy(() => import("./Welcome"));

const gateOnboarding: WelcomeOnboarding = {
  isWelcomeCompleted: () => onboarding().store.getState().state.welcomeCompleted,
  markWelcomeCompleted: (id) => onboarding().actions.completeWelcome(id),
  backfillStep: (step) => onboarding().actions.backfillExistingInstall([step]),
  settleBackfill: () => onboarding().actions.settleChecklistBackfill(),
  sampleBoardId: () => onboarding().store.getState().state.sampleBoardId ?? null,
};

const listBoards = () => storageService.listBoards();

export function WelcomeGate() {
  const gate = useWelcomeGate(gateOnboarding, listBoards);
  const completed = useOnboarding((s) => s.state.welcomeCompleted);
  const signedIn = useAuthState((s) => s.signedIn);
  useEffect(() => {
    if (signedIn) onboarding().actions.completeWelcome();
  }, [signedIn]);
  if (!gate.shouldShow || completed) return null;
  return <Welcome />;
}
