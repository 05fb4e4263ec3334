// The core's commands about the local data folder that sign-in uses: whether
// `local/` holds boards or pending sync work, and handing it to a signed-in
// user. The page's one way to them; each call rejects with `CoreError`.
import { invoke } from "../transport";

export interface LocalBoardsInfo {
  hasLocalBoards: boolean;
  boardCount: number;
  imageCount: number;
  hasPendingSyncOperations: boolean;
}

export const userDataClient = {
  checkLocalBoards: () => invoke<LocalBoardsInfo>("check_local_boards"),
  claimLocalBoards: (userId: string) => invoke<unknown>("claim_local_boards", { userId }),
};
