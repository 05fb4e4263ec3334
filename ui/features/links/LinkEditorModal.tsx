/**
 * The link dialog ("Edit Link"): type, label, target board or address, and
 * the preview (none, an icon, or an uploaded picture). Its state lives only
 * while it is open and is rebuilt from the link each time.
 */
import { useEffect, useMemo, useRef, useState, type FormEvent } from "react";
import type { Board } from "@/app/records/board";
import { Button } from "@/app/design/Button";
import { RadioGroup, RadioGroupItem } from "@/app/design/Controls";
import { Input, Label } from "@/app/design/Input";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/app/design/Select";
import type { ElementOf } from "@/elements/schema";
import { TEXT_LIMITS } from "@/elements/reconstruct";
import { refusedText } from "@/features/editors/textRules";
import { FieldError, FormDialog, TextField } from "@/features/editors/FormDialog";
import { LINK_PREVIEW_ICONS, findLinkPreviewIcon } from "./linkIcons";
import {
  EXAMPLE_URL, formFromLink, linkFieldsFrom, readPreviewFile, validateLinkForm,
  type LinkFields, type LinkForm, type LinkFormErrors, type LinkType, type PreviewProblem, type PreviewType,
} from "./linkRules";
import { createLogger } from "@/app/platform/logger";

const log = createLogger();

export interface LinkEditorModalProps {
  link: ElementOf<"link">;
  boards: readonly Board[];
  currentBoardId: string | null;
  /** Stores the fields; answers the core's refusal of the label, if any. */
  onSave(fields: LinkFields): string | null;
  onClose(): void;
  onError?(problem: PreviewProblem): void;
}

export function LinkTypeSelector({ value, onChange }: { value: LinkType; onChange(type: LinkType): void }) {
  return (
    <fieldset className="mb-4">
      <legend className="mb-2 text-sm font-medium text-text-secondary">Link Type</legend>
      <RadioGroup orientation="horizontal" value={value} onValueChange={(v) => onChange(v as LinkType)} aria-label="Link Type">
        <RadioGroupItem id="link-type-board" value="board">Board Link</RadioGroupItem>
        <RadioGroupItem id="link-type-url" value="url">Web URL</RadioGroupItem>
      </RadioGroup>
    </fieldset>
  );
}

export function LabelInput({ value, error, onChange, autoSelect }: { value: string; error?: string; onChange(v: string): void; autoSelect: boolean }) {
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => {
    const input = ref.current;
    if (!input) return;
    input.focus();
    if (autoSelect) input.select();
    // Only when the dialog opens.
  }, []);
  return (
    <div className="mb-4">
      <TextField
        ref={ref}
        id="link-label"
        label="Label"
        value={value}
        maxLength={TEXT_LIMITS.title}
        placeholder="Enter link label"
        error={error}
        onChange={(e) => onChange(e.target.value)}
      />
    </div>
  );
}

export function UrlInput({ value, error, onChange }: { value: string; error?: string; onChange(v: string): void }) {
  return (
    <div className="mb-4">
      <TextField
        id="link-url"
        label="URL"
        type="url"
        value={value}
        placeholder={EXAMPLE_URL}
        error={error}
        onChange={(e) => onChange(e.target.value)}
      />
    </div>
  );
}

/** The other boards, sorted by name, narrowed by the filter text. */
export function selectableBoards(boards: readonly Board[], currentBoardId: string | null, filter: string): Board[] {
  const needle = filter.trim().toLowerCase();
  return boards
    .filter((b) => b.id !== currentBoardId)
    .sort((a, b) => a.name.localeCompare(b.name))
    .filter((b) => needle === "" || b.name.toLowerCase().includes(needle));
}

export function BoardSelector(props: {
  boards: readonly Board[];
  currentBoardId: string | null;
  value: string;
  filter: string;
  error?: string;
  onFilterChange(filter: string): void;
  onChange(id: string): void;
}) {
  const others = useMemo(() => selectableBoards(props.boards, props.currentBoardId, ""), [props.boards, props.currentBoardId]);
  const shown = useMemo(() => selectableBoards(props.boards, props.currentBoardId, props.filter), [props.boards, props.currentBoardId, props.filter]);
  const placeholder = others.length === 0 ? "No other boards available" : shown.length === 0 ? "No boards match filter" : `Select a board... (${shown.length} available)`;
  return (
    <div className="mb-4">
      <Label htmlFor="link-board-filter">Target Board</Label>
      <Input
        id="link-board-filter"
        size="sm"
        className="mb-2"
        value={props.filter}
        placeholder="Filter boards..."
        aria-label="Filter boards"
        onChange={(e) => props.onFilterChange(e.target.value)}
      />
      <Select value={props.value || undefined} onValueChange={props.onChange} disabled={others.length === 0}>
        <SelectTrigger aria-label="Target Board" aria-invalid={Boolean(props.error)} data-testid="link-board-select">
          <SelectValue placeholder={placeholder} />
        </SelectTrigger>
        <SelectContent>
          {shown.map((b) => (
            <SelectItem key={b.id} value={b.id}>
              {b.name}
            </SelectItem>
          ))}
        </SelectContent>
      </Select>
      <FieldError id="link-board-error" text={props.error} />
    </div>
  );
}

export function PreviewSection(props: {
  type: PreviewType;
  iconId: string | null;
  uploadSrc: string | null;
  onTypeChange(type: PreviewType): void;
  onIcon(id: string): void;
  onUpload(src: string): void;
  onRemove(): void;
  onError?(problem: PreviewProblem): void;
}) {
  const fileRef = useRef<HTMLInputElement>(null);
  const chosen = props.iconId ? findLinkPreviewIcon(props.iconId) : undefined;
  const choose = async (file: File | undefined) => {
    if (!file) return;
    const result = await readPreviewFile(file);
    if (fileRef.current) fileRef.current.value = "";
    if ("problem" in result) {
      if (props.onError) props.onError(result.problem);
      else log.error(`${result.problem.title}: ${result.problem.message}`);
      return;
    }
    props.onUpload(result.src);
  };
  return (
    <fieldset className="mb-2">
      <legend className="mb-2 text-sm font-medium text-text-secondary">Preview Image</legend>
      <RadioGroup orientation="horizontal" value={props.type} onValueChange={(v) => props.onTypeChange(v as PreviewType)} aria-label="Preview Image">
        <RadioGroupItem id="link-preview-none" value="none">None</RadioGroupItem>
        <RadioGroupItem id="link-preview-icon" value="icon">Icon</RadioGroupItem>
        <RadioGroupItem id="link-preview-upload" value="upload">Upload</RadioGroupItem>
      </RadioGroup>
      {props.type === "icon" && (
        <div className="mt-3">
          <div role="listbox" aria-label="Preview icons" className="grid max-h-40 grid-cols-10 gap-1 overflow-y-auto">
            {LINK_PREVIEW_ICONS.map(({ id, name, icon: IconComponent }) => (
              <button
                key={id}
                type="button"
                role="option"
                aria-selected={props.iconId === id}
                aria-label={name}
                title={name}
                className={`flex h-8 w-8 items-center justify-center rounded-md ${props.iconId === id ? "bg-primary text-white" : "hover:bg-surface-hover"}`}
                onClick={() => props.onIcon(id)}
              >
                <IconComponent size={18} aria-hidden="true" />
              </button>
            ))}
          </div>
          {chosen && (
            <div className="mt-2 flex items-center gap-2">
              <chosen.icon size={24} aria-hidden="true" />
              <span className="text-sm">{chosen.name}</span>
              <Button variant="ghost" size="sm" onClick={props.onRemove}>
                Remove
              </Button>
            </div>
          )}
        </div>
      )}
      {props.type === "upload" && (
        <div className="mt-3">
          {props.uploadSrc ? (
            <div className="flex items-center gap-2">
              <img src={props.uploadSrc} alt="" width={48} height={48} className="h-12 w-12 rounded-full object-cover" />
              <span className="text-sm">Image selected</span>
              <Button variant="ghost" size="sm" onClick={props.onRemove}>
                Remove
              </Button>
            </div>
          ) : (
            <label className="flex cursor-pointer items-center justify-center rounded-lg border border-dashed border-border-control p-4 text-sm text-text-secondary">
              Choose Image
              <input ref={fileRef} type="file" accept="image/*" className="sr-only" aria-label="Choose Image" onChange={(e) => void choose(e.target.files?.[0])} />
            </label>
          )}
        </div>
      )}
    </fieldset>
  );
}

export function LinkEditorModal({ link, boards, currentBoardId, onSave, onClose, onError }: LinkEditorModalProps) {
  const [form, setForm] = useState<LinkForm>(() => formFromLink(link));
  const [filter, setFilter] = useState("");
  const [errors, setErrors] = useState<LinkFormErrors>({});
  const update = (patch: Partial<LinkForm>, clear?: keyof LinkFormErrors) => {
    setForm((f) => ({ ...f, ...patch }));
    if (clear) setErrors((e) => ({ ...e, [clear]: undefined }));
  };

  const changeFilter = (next: string) => {
    setFilter(next);
    const shown = selectableBoards(boards, currentBoardId, next);
    if (form.targetBoardId && shown.length > 0 && !shown.some((b) => b.id === form.targetBoardId)) update({ targetBoardId: "" });
  };

  const submit = (event?: FormEvent) => {
    event?.preventDefault();
    const found = validateLinkForm(form);
    if (!found.label) {
      const refusal = refusedText("link", "label", form.label.trim());
      if (refusal) found.label = refusal;
    }
    if (found.label || found.url || found.target) {
      setErrors(found);
      return;
    }
    const refusal = onSave(linkFieldsFrom(form));
    if (refusal) setErrors({ label: refusal });
  };

  return (
    <FormDialog
      title="Edit Link"
      description="Set where this link leads and how it looks"
      size="medium"
      testId="link-editor"
      onSubmit={submit}
      onClose={onClose}
      noValidate
    >
      <LinkTypeSelector
        value={form.linkType}
        onChange={(linkType) => {
          update({ linkType });
          setErrors({});
          setFilter("");
        }}
      />
      <LabelInput value={form.label} error={errors.label} autoSelect={link.label === "New Link"} onChange={(label) => update({ label }, "label")} />
      {form.linkType === "board" ? (
        <BoardSelector
          boards={boards}
          currentBoardId={currentBoardId}
          value={form.targetBoardId}
          filter={filter}
          error={errors.target}
          onFilterChange={changeFilter}
          onChange={(targetBoardId) => update({ targetBoardId }, "target")}
        />
      ) : (
        <UrlInput value={form.url} error={errors.url} onChange={(url) => update({ url }, "url")} />
      )}
      <PreviewSection
        type={form.previewType}
        iconId={form.iconId}
        uploadSrc={form.uploadSrc}
        onTypeChange={(previewType) => update(previewType === "none" ? { previewType, iconId: null, uploadSrc: null } : { previewType })}
        onIcon={(iconId) => update({ iconId })}
        onUpload={(uploadSrc) => update({ uploadSrc })}
        onRemove={() => update({ previewType: "none", iconId: null, uploadSrc: null })}
        onError={onError}
      />
    </FormDialog>
  );
}
