// The notice after a sign-out clean-up removed boards of other accounts from
// this device (the core's `team-boards-purged` event), for the window's life.
import { useEffect } from "react";
import { useAdapters } from "../../app/platform/AdapterProvider";
import { notifications } from "../../app/notifications/notifications";

export const PURGE_NOTICE_MS = 8000;
const NAMES_SHOWN = 3;
const SHARED_ONLY_SIGNED_IN = "Boards shared with you are only available while you are signed in.";

export interface TeamBoardsPurged {
  count?: number;
  boardNames?: string[];
}

export function purgeNoticeText(payload: TeamBoardsPurged | null): { title: string; description: string } {
  const count = payload?.count ?? 0;
  const title = count === 1 ? "1 shared board was removed from this device." : `${count} shared boards were removed from this device.`;
  const names = (payload?.boardNames ?? []).filter((name) => typeof name === "string" && name.trim() !== "");
  if (names.length === 0) return { title, description: SHARED_ONLY_SIGNED_IN };
  const listed = names.slice(0, NAMES_SHOWN).join(", ");
  const more = names.length > NAMES_SHOWN ? ` and ${names.length - NAMES_SHOWN} more` : "";
  return { title, description: `${listed}${more}. ${SHARED_ONLY_SIGNED_IN}` };
}

export function useTeamBoardPurgeNotice(): void {
  const { events } = useAdapters();
  useEffect(
    () =>
      events.listen<TeamBoardsPurged>("team-boards-purged", (payload) => {
        const { title, description } = purgeNoticeText(payload);
        notifications.info(title, description, PURGE_NOTICE_MS);
      }),
    [events],
  );
}
