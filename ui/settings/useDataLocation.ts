// The Storage tab's state and calls: where the data lives (fetched each time
// the tab is shown, after every change and when a move completes), the
// folder picker with its validation, the move with its progress events, and
// the return to the default location.
import { useCallback, useEffect, useState } from "react";
import { useAdapters } from "@/app/platform/AdapterProvider";
import { dataLocationClient, DATA_MOVE_PROGRESS_EVENT, type DataLocationInfo, type DataMoveProgress, type LocationValidation } from "@/app/platform/core/dataLocation";
import { shellClient } from "@/app/platform/core/shell";
import { getErrorMessage } from "@/app/platform/errors";
import { createLogger } from "@/app/platform/logger";

const log = createLogger({ module: "DataLocation" });
// A folder picker that fails to open is the window's problem, not the data
// folder's: it is shown in the tab and kept out of the core's log.
const pickerLog = createLogger({ module: "DataLocation", bridgeToCore: false });

const KB = 1024;
const MB = KB * 1024;
const GB = MB * 1024;

/** A byte count in 1024-based units with one decimal ("1.5 KB"), bytes as a whole number. */
export function formatBytes(n: number): string {
  if (n >= GB) return `${(n / GB).toFixed(1)} GB`;
  if (n >= MB) return `${(n / MB).toFixed(1)} MB`;
  if (n >= KB) return `${(n / KB).toFixed(1)} KB`;
  return `${n} bytes`;
}

export interface OldCopy {
  path: string;
  deleting: boolean;
  freed: number | null;
  error: string | null;
}

export interface PendingChoice {
  path: string;
  validation: LocationValidation;
}

export function useDataLocation() {
  const { events } = useAdapters();
  const [location, setLocation] = useState<DataLocationInfo | null>(null);
  const [loading, setLoading] = useState(true);
  const [moving, setMoving] = useState(false);
  const [progress, setProgress] = useState<DataMoveProgress | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [pickerError, setPickerError] = useState<string | null>(null);
  const [choice, setChoice] = useState<PendingChoice | null>(null);
  const [oldCopy, setOldCopy] = useState<OldCopy | null>(null);

  const fetchLocation = useCallback(async () => {
    setLoading(true);
    setError(null);
    try {
      const answer = await dataLocationClient.location();
      setLocation(answer);
      log.info("Fetched data location", { path: answer.path, size: answer.size });
    } catch (failure) {
      log.error("Failed to fetch data location", { error: getErrorMessage(failure) });
      setError(getErrorMessage(failure, ""));
      setLocation(null);
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void fetchLocation();
  }, [fetchLocation]);

  useEffect(
    () =>
      events.listen<DataMoveProgress>(DATA_MOVE_PROGRESS_EVENT, (payload) => {
        if (!payload) return;
        setProgress(payload);
        if (payload.phase === "complete" || payload.phase === "error") setMoving(false);
        if (payload.phase === "error" && payload.error) setError(payload.error);
        if (payload.phase === "complete") void fetchLocation();
      }),
    [events, fetchLocation],
  );

  const chooseFolder = useCallback(async () => {
    setPickerError(null);
    let picked: unknown;
    try {
      picked = await shellClient.pickFolder("Select Data Folder");
    } catch (failure) {
      pickerLog.error("Failed to open folder picker:", failure);
      setPickerError(getErrorMessage(failure, "Failed to open folder picker"));
      return;
    }
    if (typeof picked !== "string" || picked === "") return;
    let validation: LocationValidation;
    try {
      validation = await dataLocationClient.validate(picked);
      log.info("Validated location", { path: picked, valid: validation.valid });
    } catch (failure) {
      log.error("Failed to validate location", { error: getErrorMessage(failure) });
      validation = { valid: false, error: getErrorMessage(failure, "") };
    }
    if (!validation.valid) {
      setPickerError(validation.error || "Invalid location");
      return;
    }
    setChoice({ path: picked, validation });
  }, []);

  const cancelChoice = useCallback(() => setChoice(null), []);

  const changeLocation = useCallback(
    async (moveData: boolean) => {
      if (!choice) return;
      const newPath = choice.path;
      const previousPath = location?.path ?? null;
      setChoice(null);
      setOldCopy(null);
      setMoving(true);
      setProgress(null);
      setError(null);
      log.info("Changing data location", { newPath, moveData });
      try {
        await dataLocationClient.change(newPath, moveData);
        // The call answers only after the copy was verified and recorded.
        if (moveData && previousPath) setOldCopy({ path: previousPath, deleting: false, freed: null, error: null });
        await fetchLocation();
        log.info("Data location changed successfully", { newPath });
      } catch (failure) {
        const text = getErrorMessage(failure, "");
        log.error("Failed to change data location", { error: text });
        setError(text);
        setMoving(false);
        setPickerError(text || "Failed to change location");
      }
    },
    [choice, location, fetchLocation],
  );

  const deleteOldCopy = useCallback(async () => {
    if (!oldCopy || oldCopy.deleting || oldCopy.freed !== null) return;
    const { path } = oldCopy;
    setOldCopy({ ...oldCopy, deleting: true, error: null });
    try {
      const freed = await dataLocationClient.deleteOldData(path);
      log.info("Deleted old data", { path, freed });
      setOldCopy({ path, deleting: false, freed, error: null });
      void fetchLocation();
    } catch (failure) {
      const text = getErrorMessage(failure, "Failed to delete old data");
      log.error("Failed to delete old data", { error: text });
      setOldCopy({ path, deleting: false, freed: null, error: text });
    }
  }, [oldCopy, fetchLocation]);

  const resetLocation = useCallback(async () => {
    setPickerError(null);
    log.info("Resetting data location to default");
    try {
      await dataLocationClient.reset();
      await fetchLocation();
      log.info("Data location reset to default");
    } catch (failure) {
      const text = getErrorMessage(failure, "");
      log.error("Failed to reset data location", { error: text });
      setError(text);
      setPickerError(text || "Failed to reset location");
    }
  }, [fetchLocation]);

  return { location, loading, moving, progress, error, pickerError, choice, oldCopy, chooseFolder, cancelChoice, changeLocation, resetLocation, deleteOldCopy, formatBytes };
}
