// The window's sign-in operations, wired to the core's commands and to the
// page's board, sync and settings stores.
import { authClient } from "../../app/platform/core/auth";
import { userDataClient } from "../../app/platform/core/userData";
import { notifications } from "../../app/notifications/notifications";
import { useAppStore } from "../../app/store/appStore";
import { syncStatus } from "../../app/store/syncStatus";
import { globalSettings } from "../../app/settings/globalSettings";
import { boards } from "../../boards/runtime";
import { boardStore } from "../../boards/store/boardStore";
import { authStore, needsRefreshStore } from "./authStore";
import { createDesktopAuth } from "./desktopAuth";

const STATUS_NOTICE_MS = 5000;

export const desktopAuth = createDesktopAuth({
  commands: authClient,
  localBoards: userDataClient,
  auth: authStore,
  needsRefresh: needsRefreshStore,
  effects: {
    clearOpenBoard: () => boardStore.actions.clearBoard(),
    clearLastActiveBoard: () => useAppStore.getState().setLastActiveBoardId(null),
    reloadBoardList: () => boards.reloadBoards("useDesktopAuth"),
    signedOutResets: [
      () => boardStore.actions.clearBoard(),
      () => useAppStore.getState().setBoards([]),
      () => useAppStore.getState().setLastActiveBoardId(null),
      () => syncStatus().getState().reset(),
      () => boards.history.clear(),
      () => globalSettings().getState().resetToDefaults(),
    ],
    lastSyncAt: () => syncStatus().getState().lastSyncAt,
    statusCheckNotice: (text) => notifications.warning(text, undefined, STATUS_NOTICE_MS),
  },
});
