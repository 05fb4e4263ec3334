// The first-run welcome with its two choices; a chunk of its own, loaded
// only when the gate decides to show it.
import { useMemo } from "react";
import { useWelcomeActions } from "@/app/hooks/useWelcomeActions";
import { useAdapters } from "@/app/platform/AdapterProvider";
import { welcomeBoardSteps } from "@/boards/templates/welcomeBoards";
import { WelcomeScreen } from "./WelcomeScreen";

export default function Welcome() {
  const { imageStorage } = useAdapters();
  const steps = useMemo(() => welcomeBoardSteps(imageStorage), [imageStorage]);
  const { openSample, startEmpty, busyAction, error } = useWelcomeActions(steps);
  return <WelcomeScreen busy={busyAction} error={error} onOpenSample={() => void openSample()} onStartEmpty={() => void startEmpty()} />;
}
