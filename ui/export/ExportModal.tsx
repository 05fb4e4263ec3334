// The export dialog: format and its options, the resulting pixel size, and
// the button that hands the choices to the export flow.
import { useId, useLayoutEffect, useRef, type ComponentProps, type ReactNode } from "react";
import type { CanvasElement } from "@/elements/schema";
import { Button } from "@/app/design/Button";
import { RadioGroup, RadioGroupItem, Slider, Switch } from "@/app/design/Controls";
import { Dialog, DialogBody, DialogClose, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "@/app/design/Dialog";
import { joinClassNames } from "@/app/design/classNames";
import { exportCanvasSize, getExportBounds } from "./bounds";
import {
  EXPORT_PADDING, QUALITY_PERCENT, SCALE, clampQualityPercent, clampScale, optionsFromChoices, withFormat, withTransparent,
  type ExportChoices, type ExportFormat, type ExportOptions,
} from "./options";

export interface ExportModalProps {
  isOpen: boolean;
  onClose(): void;
  onExport(options: ExportOptions): Promise<unknown>;
  elements: readonly CanvasElement[];
  isExporting: boolean;
  isPreparing?: boolean;
  choices: ExportChoices;
  onChoicesChange(choices: ExportChoices): void;
}

const FORMATS: ReadonlyArray<{ value: ExportFormat; label: string; note: string }> = [
  { value: "png", label: "PNG", note: "Lossless, supports transparency" },
  { value: "jpeg", label: "JPEG", note: "Smaller file size" },
  { value: "pdf", label: "PDF", note: "Document format" },
];

/** The exported image's pixel size at a scale, as "W x H px"; none without elements. */
export function dimensionsText(elements: readonly CanvasElement[], scale: number): string | null {
  const bounds = getExportBounds(elements, EXPORT_PADDING);
  if (!bounds) return null;
  const size = exportCanvasSize(bounds, clampScale(scale));
  return `${size.width} x ${size.height} px`;
}

/**
 * A slider whose thumb carries the accessible name: the design system's
 * slider names only its root, which has no role, so the name is copied onto
 * the thumb that screen readers and tests address.
 */
function NamedSlider({ "aria-label": name, ...rest }: ComponentProps<typeof Slider> & { "aria-label": string }) {
  const box = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    box.current?.querySelector('[role="slider"]')?.setAttribute("aria-label", name);
  });
  return (
    <div ref={box} className="contents">
      <Slider aria-label={name} {...rest} />
    </div>
  );
}

function Section({ title, value, children }: { title: string; value?: string; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-3">
      <div className="flex items-center justify-between text-sm font-medium text-text-primary">
        <span>{title}</span>
        {value !== undefined && <span className="text-text-secondary tabular-nums">{value}</span>}
      </div>
      {children}
    </section>
  );
}

export function ExportModal({ isOpen, onClose, onExport, elements, isExporting, isPreparing = false, choices, onChoicesChange }: ExportModalProps) {
  const id = useId();
  if (!isOpen) return null;
  const dimensions = dimensionsText(elements, choices.scale);
  const busy = isExporting || isPreparing;
  const primaryLabel = isExporting ? "Exporting..." : isPreparing ? "Preparing images…" : "Export";
  const scale = clampScale(choices.scale);
  const quality = clampQualityPercent(choices.qualityPercent);

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent size="small" data-testid="export-modal" aria-describedby={undefined}>
        <DialogHeader>
          <DialogTitle>Export Board</DialogTitle>
          <DialogClose aria-label="Close" />
        </DialogHeader>
        <DialogBody className="flex flex-col gap-6">
          <Section title="Format">
            <RadioGroup
              orientation="horizontal"
              aria-label="Export format"
              value={choices.format}
              onValueChange={(value) => onChoicesChange(withFormat(choices, value as ExportFormat))}
            >
              {FORMATS.map((f) => (
                <RadioGroupItem key={f.value} id={`${id}-${f.value}`} value={f.value} aria-label={f.label}>
                  <span className="flex flex-col">
                    <span className="font-medium">{f.label}</span>
                    <span className="text-xs text-text-secondary">{f.note}</span>
                  </span>
                </RadioGroupItem>
              ))}
            </RadioGroup>
          </Section>

          {choices.format === "jpeg" && (
            <Section title="Quality" value={`${quality}%`}>
              <NamedSlider
                aria-label="Quality"
                min={QUALITY_PERCENT.min}
                max={QUALITY_PERCENT.max}
                step={QUALITY_PERCENT.step}
                value={[quality]}
                onValueChange={([v]) => onChoicesChange({ ...choices, qualityPercent: clampQualityPercent(v ?? quality) })}
              />
            </Section>
          )}

          <Section title="Scale" value={`${scale}x`}>
            <div className="flex gap-2">
              {SCALE.presets.map((preset) => (
                <Button
                  key={preset}
                  size="sm"
                  variant={preset === scale ? "primary" : "outline"}
                  aria-pressed={preset === scale}
                  onClick={() => onChoicesChange({ ...choices, scale: preset })}
                >
                  {`${preset}x`}
                </Button>
              ))}
            </div>
            <NamedSlider
              aria-label="Scale"
              min={SCALE.min}
              max={SCALE.max}
              step={SCALE.step}
              value={[scale]}
              onValueChange={([v]) => onChoicesChange({ ...choices, scale: clampScale(v ?? scale) })}
            />
          </Section>

          <Section title="Background">
            <div className="flex items-center justify-between gap-3">
              <label htmlFor={`${id}-transparent`} className={joinClassNames("text-sm", choices.format !== "png" && "opacity-50")}>
                Transparent background <span className="text-xs text-text-secondary">PNG only</span>
              </label>
              <Switch
                id={`${id}-transparent`}
                aria-label="Transparent background"
                checked={choices.transparent}
                disabled={choices.format !== "png"}
                onCheckedChange={(on) => onChoicesChange(withTransparent(choices, on))}
              />
            </div>
            <div className="flex items-center justify-between gap-3">
              <label htmlFor={`${id}-grid`} className="text-sm">Include grid</label>
              <Switch
                id={`${id}-grid`}
                aria-label="Include grid"
                checked={choices.includeGrid}
                onCheckedChange={(on) => onChoicesChange({ ...choices, includeGrid: on })}
              />
            </div>
          </Section>

          <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-1 rounded-lg bg-surface-secondary p-3 text-sm" data-testid="export-summary">
            <dt className="text-text-secondary">Dimensions</dt>
            <dd className="m-0 text-right tabular-nums" data-testid="export-dimensions">{dimensions ?? "—"}</dd>
            {elements.length > 0 && (
              <>
                <dt className="text-text-secondary">Elements</dt>
                <dd className="m-0 text-right tabular-nums">{elements.length}</dd>
              </>
            )}
          </dl>
        </DialogBody>
        <DialogFooter>
          <Button variant="outline" onClick={onClose}>Cancel</Button>
          <Button
            variant="primary"
            disabled={busy || elements.length === 0}
            onClick={() => void onExport(optionsFromChoices(choices))}
          >
            {primaryLabel}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
