// The core's data-location commands, typed: where the board data lives, the
// check of a proposed folder, the move (progress arrives as the event
// "data-move-progress") and the return to the default location. The page's
// one way to them; a failure rejects with the core's text unchanged.
import { invoke } from "../transport";

export interface DataLocationInfo {
  path: string;
  size: number;
  boardCount: number;
  isDefault: boolean;
  isWritable: boolean;
  isUnavailable: boolean;
  configuredPath: string | null;
}

export interface LocationValidation {
  valid: boolean;
  error?: string;
  availableSpace?: number;
  requiredSpace?: number;
}

export interface DataMoveProgress {
  phase: string;
  progress?: number;
  currentFile?: string | null;
  totalBytes?: number;
  transferredBytes?: number;
  error?: string | null;
}

export const DATA_MOVE_PROGRESS_EVENT = "data-move-progress";

export const dataLocationClient = {
  location: () => invoke<DataLocationInfo>("get_data_location"),
  validate: (path: string) => invoke<LocationValidation>("validate_data_location", { path }),
  change: (newPath: string, moveData: boolean) => invoke<null>("change_data_location", { newPath, moveData }),
  reset: () => invoke<null>("reset_data_location"),
  /** Deletes the copy a verified move left at `oldPath`; answers the bytes freed. */
  deleteOldData: (oldPath: string) => invoke<number>("delete_old_data", { oldPath }),
};
