// The template entry points of the sidebar: "Save as Template" in a board's
// menu and the picker that starts a board from a template.
import { useMemo, useState } from "react";
import type { Board } from "@/app/records/board";
import { Button } from "@/app/design/Button";
import { Dialog, DialogContent, DialogTitle } from "@/app/design/Dialog";
import { useAppStore } from "@/app/store/appStore";
import { getErrorMessage } from "@/app/platform/errors";
import { boardNameProblem } from "../tree/treeActions";
import { defaultTemplateName, summarizeTemplate } from "./templateElements";
import { deleteTemplate, saveAsTemplate, startFromTemplate } from "./templates";
import { storageService } from "../runtime";
import { useAdapters } from "@/app/platform/AdapterProvider";
import { welcomeBoardSteps } from "./welcomeBoards";
import { useWelcomeActions } from "@/app/hooks/useWelcomeActions";

export function TemplateActions({ board, onDone }: { board: Board; onDone(): void }) {
  const [open, setOpen] = useState(false);
  const [name, setName] = useState("");
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const submit = async () => {
    const problem = boardNameProblem(name.trim());
    if (problem) return setError(problem);
    setSaving(true);
    try {
      await saveAsTemplate(board.id, name);
      setOpen(false);
      onDone();
    } catch (e) {
      setError(getErrorMessage(e) || "Failed to save template");
    } finally {
      setSaving(false);
    }
  };

  return (
    <>
      <button
        type="button"
        role="menuitem"
        className="rounded px-2 py-1 text-left hover:bg-surface-hover"
        onClick={() => {
          setName(defaultTemplateName(board.name));
          setError(null);
          setOpen(true);
        }}
      >
        Save as Template
      </button>
      <Dialog open={open} onOpenChange={(next) => !saving && setOpen(next)}>
        <DialogContent>
          <DialogTitle>Save as Template</DialogTitle>
          <label className="mt-2 block text-sm" htmlFor="template-name">
            Template name
          </label>
          <input
            id="template-name"
            autoFocus
            onFocus={(e) => e.target.select()}
            placeholder="Enter template name"
            className="w-full rounded border border-border-light bg-canvas px-2 py-1 text-sm"
            value={name}
            onChange={(e) => setName(e.target.value)}
            onKeyDown={(e) => e.key === "Enter" && void submit()}
          />
          <p className="mt-2 text-xs text-text-tertiary">Images are saved as empty placeholders, so the template keeps the layout without copying any image files.</p>
          {error && <p role="alert" className="mt-1 text-sm text-danger">{error}</p>}
          <div className="mt-3 flex justify-end gap-2">
            <Button variant="ghost" size="sm" disabled={saving} onClick={() => setOpen(false)}>
              Cancel
            </Button>
            <Button size="sm" disabled={saving} onClick={() => void submit()}>
              {saving ? "Saving..." : "Save Template"}
            </Button>
          </div>
        </DialogContent>
      </Dialog>
    </>
  );
}

export function TemplatePicker({ open, onOpenChange }: { open: boolean; onOpenChange(open: boolean): void }) {
  const templates = useAppStore((s) => s.templates);
  const [busy, setBusy] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [summaries, setSummaries] = useState<Record<string, string>>({});

  const load = () => {
    for (const t of useAppStore.getState().templates) {
      storageService.getBoard(t.id).then(
        (data) => setSummaries((s) => ({ ...s, [t.id]: summarizeTemplate(data.elements) })),
        () => undefined,
      );
    }
  };

  const run = async (template: Board, action: () => Promise<unknown>, failure: string, close: boolean) => {
    setBusy(template.id);
    setError(null);
    try {
      await action();
      if (close) onOpenChange(false);
    } catch (e) {
      setError(getErrorMessage(e) || failure);
    } finally {
      setBusy(null);
    }
  };

  return (
    <Dialog
      open={open}
      onOpenChange={(next) => {
        if (next) load();
        onOpenChange(next);
      }}
    >
      <DialogContent onOpenAutoFocus={() => load()}>
        <DialogTitle>New Board from Template</DialogTitle>
        {templates.length === 0 ? (
          <p className="mt-2 text-sm text-text-tertiary">No templates yet. Open a board, then choose “Save as Template” from its menu to reuse its layout.</p>
        ) : (
          <ul className="mt-2 grid list-none grid-cols-1 gap-2 p-0 sm:grid-cols-2">
            {templates.map((t) => (
              <li key={t.id} className={busy === t.id ? "opacity-50" : undefined}>
                <div className="flex items-center gap-2 rounded-md border border-border-light p-2">
                  <button type="button" disabled={busy !== null} className="min-w-0 flex-1 text-left" onClick={() => void run(t, () => startFromTemplate(t), "Failed to create board", true)}>
                    <span className="block truncate text-sm font-medium">{t.name}</span>
                    <span className="block text-xs text-text-tertiary">{summaries[t.id] ?? ""}</span>
                  </button>
                  <Button variant="ghost" size="sm" disabled={busy !== null} aria-label={`Delete template ${t.name}`} onClick={() => void run(t, () => deleteTemplate(t), "Failed to delete template", false)}>
                    Delete
                  </Button>
                </div>
              </li>
            ))}
          </ul>
        )}
        {error && <p role="alert" className="mt-2 text-sm text-danger">{error}</p>}
      </DialogContent>
    </Dialog>
  );
}

/**
 * Offered while the tree is empty (the first-run welcome screen offers the
 * same): makes or reopens the sample board and opens it, fitted to the view.
 */
export function SampleBoardOffer() {
  const { imageStorage } = useAdapters();
  const steps = useMemo(() => welcomeBoardSteps(imageStorage), [imageStorage]);
  const { openSample, busy, error } = useWelcomeActions(steps);
  return (
    <>
      <Button variant="secondary" size="sm" className="mx-2 mt-2" data-testid="sample-board" disabled={busy} onClick={() => void openSample()}>
        Open the sample board
      </Button>
      {error && (
        <p role="alert" className="mx-2 mt-1 text-xs text-danger">
          {error}
        </p>
      )}
    </>
  );
}
