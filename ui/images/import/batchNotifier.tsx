// One loading toast while a batch of pictures is imported and one summary
// toast at its end.
import type { ReactNode } from "react";
import type { FailureReason } from "./errors";

export interface BatchState {
  total: number;
  succeeded: number;
  failed: number;
}

export interface BatchExtra {
  skipped?: number;
  skippedExtensions?: readonly string[];
  remoteSkipped?: number;
  fileUriSkipped?: number;
}

export type SummaryKind = "success" | "partial" | "skipped" | "failed";

export interface BatchSummary {
  kind: SummaryKind;
  title: string;
  message: string;
}

export interface BatchToaster {
  loading(id: string, title: string, description?: ReactNode): unknown;
  notify(request: { type: "success" | "warning" | "error"; title: string; message?: string; duration?: number; id?: string }): unknown;
  dismiss(id: string): void;
}

export interface BatchImportNotifier {
  succeeded(): void;
  failed(): void;
  noteFailureReason(reason: FailureReason): void;
  finish(extra?: BatchExtra): void;
  dismiss(): void;
}

export const SUMMARY_DURATION_MS = 5000;

const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

export function batchPercent(state: BatchState): number {
  if (state.total <= 0) return 100;
  return Math.min(100, Math.round(((state.succeeded + state.failed) / state.total) * 100));
}

export function summarizeBatchImport(state: BatchState, reasons: readonly FailureReason[], extra: BatchExtra = {}): BatchSummary | null {
  const sentences: string[] = [];
  const skipped = extra.skipped ?? 0;
  if (skipped > 0) sentences.push(`${skipped} skipped (${(extra.skippedExtensions ?? []).join(", ")}).`);
  if ((extra.remoteSkipped ?? 0) > 0) sentences.push(`${extra.remoteSkipped} skipped (dragged from a browser).`);
  if ((extra.fileUriSkipped ?? 0) > 0) sentences.push(`${extra.fileUriSkipped} skipped (dropped as a link, not a file).`);
  const complete = (text: string) => [text, ...sentences].join(" ");

  if (state.total === 0) return sentences.length === 0 ? null : { kind: "skipped", title: "Nothing Imported", message: sentences.join(" ") };

  const distinct = [...new Set(reasons.map((r) => r.summary))];
  let suffix = "";
  if (distinct.length > 0) {
    suffix = `: ${distinct.join("; ")}`;
    if (reasons.length < state.failed) suffix += ` (${reasons.length} of ${state.failed})`;
  }
  const { succeeded, failed, total } = state;
  if (succeeded === 0) {
    const only = reasons[0];
    if (failed === 1 && reasons.length === 1 && only) return { kind: "failed", title: only.title, message: complete(only.message) };
    const noun = plural(failed, "image", "images");
    const text = suffix ? `Failed to upload ${failed} ${noun}${suffix}.` : `Failed to upload ${failed} ${noun}. Please try again.`;
    return { kind: "failed", title: "Upload Failed", message: complete(text) };
  }
  if (failed > 0) {
    return { kind: "partial", title: "Import Complete", message: complete(`${succeeded} of ${total} images imported successfully. ${failed} failed${suffix}.`) };
  }
  return { kind: "success", title: "Import Complete", message: complete(`${succeeded} ${plural(succeeded, "image", "images")} imported successfully.`) };
}

const TOAST_TYPE: Record<SummaryKind, "success" | "warning" | "error"> = { success: "success", partial: "warning", skipped: "warning", failed: "error" };

let batchCounter = 0;

function Progress({ state }: { state: BatchState }) {
  const processed = state.succeeded + state.failed;
  return (
    <div className="flex flex-col gap-1" data-testid="batch-import-progress">
      <div className="h-1 w-full overflow-hidden rounded bg-surface-secondary" role="progressbar" aria-valuemin={0} aria-valuemax={state.total} aria-valuenow={processed}>
        <div className="h-full bg-primary transition-[width]" style={{ width: `${batchPercent(state)}%` }} />
      </div>
      <span>{`${processed} of ${state.total} ${plural(state.total, "image", "images")}`}</span>
    </div>
  );
}

export function createBatchImportNotifier(total: number, toaster: BatchToaster | null): BatchImportNotifier {
  const state: BatchState = { total, succeeded: 0, failed: 0 };
  const reasons: FailureReason[] = [];
  let done = false;
  const loadingId = toaster && total >= 2 ? `batch-import-${++batchCounter}` : null;
  const refresh = () => {
    if (loadingId && toaster && !done) toaster.loading(loadingId, "Upload in progress", <Progress state={{ ...state }} />);
  };
  refresh();
  return {
    succeeded() {
      state.succeeded += 1;
      refresh();
    },
    failed() {
      state.failed += 1;
      refresh();
    },
    noteFailureReason(reason) {
      reasons.push(reason);
    },
    finish(extra) {
      if (done) return;
      done = true;
      if (!toaster) return;
      const summary = summarizeBatchImport(state, reasons, extra);
      if (!summary) {
        if (loadingId) toaster.dismiss(loadingId);
        return;
      }
      toaster.notify({
        type: TOAST_TYPE[summary.kind],
        title: summary.title,
        message: summary.message,
        duration: SUMMARY_DURATION_MS,
        ...(loadingId ? { id: loadingId } : {}),
      });
    },
    dismiss() {
      if (done) return;
      done = true;
      if (loadingId && toaster) toaster.dismiss(loadingId);
    },
  };
}
