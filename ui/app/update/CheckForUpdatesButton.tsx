// The sidebar footer's "Check for updates" button: a manual check, then a
// toast chosen from its result. The update code loads on the first click.
import { useState } from "react";
import { RefreshCw } from "lucide-react";
import { Button } from "@/app/design/Button";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/app/design/Overlays";
import { notifications } from "@/app/notifications/notifications";

/** The toast a manual check's result asks for (an update or an offline result shows the notice instead). */
export function manualCheckToast(result: string, error: string | null): { kind: "info" | "error"; title: string; message: string } | null {
  if (result === "up-to-date") return { kind: "info", title: "You're up to date!", message: "Running the latest version of Plixta." };
  if (result === "error") {
    return {
      kind: "error",
      title: "Update Check Failed",
      message: error ? `An error occurred: ${error}` : "An error occurred while checking for updates. Please try again later.",
    };
  }
  return null;
}

export function CheckForUpdatesButton() {
  const [checking, setChecking] = useState(false);
  const label = checking ? "Checking for updates" : "Check for updates";
  async function run() {
    setChecking(true);
    try {
      const { updateFlow } = await import("./updateFlow");
      // This reads the update state too: a launch's automatic check starts
      // first (if it has not yet), so the manual one is the last and wins.
      updateFlow.noteRead();
      const result = await updateFlow.checkForUpdates({ source: "manual" });
      const toast = manualCheckToast(result, updateFlow.store.getState().error);
      if (toast) notifications[toast.kind](toast.title, toast.message);
    } finally {
      setChecking(false);
    }
  }
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <Button variant="ghost" size="icon" aria-label={label} data-testid="check-for-updates" disabled={checking} onClick={() => void run()} className="h-7 w-7">
          <RefreshCw size={14} aria-hidden="true" className={checking ? "animate-spin" : undefined} />
        </Button>
      </TooltipTrigger>
      <TooltipContent side="top">{label}</TooltipContent>
    </Tooltip>
  );
}
