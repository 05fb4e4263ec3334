// The shell's welcome overlay: asks the gate once per launch whether this is
// a first run, then shows the welcome until it is completed by any route (a
// choice, or a session that exists: a signed-in user never stays on it).
import { useEffect, useMemo } from "react";
import { useWelcomeGate, type WelcomeOnboarding } from "@/app/hooks/useWelcomeGate";
import { useWelcomeActions } from "@/app/hooks/useWelcomeActions";
import { onboarding, useOnboarding } from "@/app/onboarding/onboardingStore";
import { useAuthState } from "@/app/store/authState";
import { useAdapters } from "@/app/platform/AdapterProvider";
import { storageService } from "@/boards/runtime";
import { welcomeBoardSteps } from "@/boards/templates/welcomeBoards";
import { WelcomeScreen } from "./WelcomeScreen";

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

function Welcome() {
  const { imageStorage } = useAdapters();
  const steps = useMemo(() => welcomeBoardSteps(imageStorage), [imageStorage]);
  const { openSample, startEmpty, busyAction, error } = useWelcomeActions(steps);
  return <WelcomeScreen busy={busyAction} error={error} onOpenSample={() => void openSample()} onStartEmpty={() => void startEmpty()} />;
}
