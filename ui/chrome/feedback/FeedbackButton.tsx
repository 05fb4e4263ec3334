// The feedback button (the sidebar's icon, the error screen's text button).
// The form is a chunk of its own, loaded when the button is first pressed;
// it exists only while open, so every opening starts afresh.
import { lazy, Suspense, useMemo, useState } from "react";
import { CircleHelp } from "lucide-react";
import type { FeedbackTriggerProps } from "@/app/contributions";
import { Button } from "@/app/design/Button";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/app/design/Overlays";
import { useAdapters } from "@/app/platform/AdapterProvider";
import { BUILT_IN_BACKEND_URL } from "@/app/buildSettings";
import { createDesktopFeedbackAdapter } from "@/app/platform/adapters/feedbackAdapter";
import { boardStore } from "@/boards/store/boardStore";
import type { FeedbackCategory } from "./feedbackReport";

const FeedbackForm = lazy(() => import("./FeedbackForm"));

const CATEGORIES = new Set(["bug", "feature", "question", "other"]);

export function FeedbackButton({ label = "Help & Feedback", appearance = "icon", category, message, email = null, syncEnabled }: FeedbackTriggerProps) {
  const [open, setOpen] = useState(false);
  const { clipboard, url } = useAdapters();
  const adapter = useMemo(
    () =>
      createDesktopFeedbackAdapter({
        currentUserEmail: email,
        syncEnabled,
        clipboard,
        url,
        backendUrl: BUILT_IN_BACKEND_URL,
        countOpenBoardImages: () => boardStore.store.getState().elements.filter((el) => el.type === "image").length,
      }),
    [email, syncEnabled, clipboard, url],
  );
  const initialValues = {
    ...(category && CATEGORIES.has(category) ? { category: category as FeedbackCategory } : {}),
    ...(message !== undefined ? { message } : {}),
  };
  return (
    <>
      <Tooltip>
        <TooltipTrigger asChild>
          <Button variant="ghost" size={appearance === "icon" ? "icon" : "sm"} aria-label={label} data-testid="feedback-button" onClick={() => setOpen(true)}>
            <CircleHelp size={14} aria-hidden="true" />
            {appearance === "text" && label}
          </Button>
        </TooltipTrigger>
        <TooltipContent side="top">{label}</TooltipContent>
      </Tooltip>
      {open && (
        <Suspense fallback={null}>
          <FeedbackForm adapter={adapter} initialValues={initialValues} onClose={() => setOpen(false)} />
        </Suspense>
      )}
    </>
  );
}
