/** The crop editor's aspect-ratio row: the presets, the orientation switch and the custom ratio fields. */
import { RectangleHorizontal, RectangleVertical } from "lucide-react";
import { Button } from "@/app/design/Button";
import { Input } from "@/app/design/Input";
import { Kbd } from "@/app/design/Controls";
import { ASPECT_PRESETS, CUSTOM_LABEL, CUSTOM_PRESET_ID, presetLabel, type CustomDraft, type Orientation } from "./aspect";

export interface CropAspectControlsProps {
  presetId: string;
  orientation: Orientation;
  customDraft: CustomDraft;
  customInvalid: boolean;
  onSelectPreset(id: string): void;
  onToggleOrientation(): void;
  onCustomChange(field: keyof CustomDraft, text: string): void;
  onCustomFocus(): void;
}

export function CropAspectControls(props: CropAspectControlsProps) {
  const { presetId, orientation, customDraft, customInvalid } = props;
  const presets = [...ASPECT_PRESETS.map((p) => ({ id: p.id, label: presetLabel(p.id, orientation) })), { id: CUSTOM_PRESET_ID, label: CUSTOM_LABEL }];
  const portrait = orientation === "portrait";
  return (
    <div className="flex flex-col gap-3" data-testid="crop-aspect-controls">
      <div role="group" aria-label="Aspect ratio" className="flex flex-wrap gap-1">
        {presets.map((p) => (
          <Button
            key={p.id}
            size="sm"
            variant={p.id === presetId ? "primary" : "ghost"}
            aria-pressed={p.id === presetId}
            onClick={() => props.onSelectPreset(p.id)}
          >
            {p.label}
          </Button>
        ))}
      </div>
      <div className="flex flex-wrap items-center gap-3">
        <Button
          size="sm"
          variant="outline"
          icon={portrait ? <RectangleVertical size={14} aria-hidden="true" /> : <RectangleHorizontal size={14} aria-hidden="true" />}
          aria-label={portrait ? "Orientation: portrait" : "Orientation: landscape"}
          title="Switch orientation (X)"
          onClick={props.onToggleOrientation}
        >
          {portrait ? "Portrait" : "Landscape"}
          <Kbd size="sm" variant="outline">X</Kbd>
        </Button>
        <div className="flex items-center gap-1 text-sm text-text-secondary">
          <Input
            size="sm"
            className="w-16"
            inputMode="decimal"
            aria-label="Custom ratio width"
            value={customDraft.width}
            hasError={customInvalid}
            onFocus={props.onCustomFocus}
            onChange={(e) => props.onCustomChange("width", e.target.value)}
          />
          <span aria-hidden="true">:</span>
          <Input
            size="sm"
            className="w-16"
            inputMode="decimal"
            aria-label="Custom ratio height"
            value={customDraft.height}
            hasError={customInvalid}
            onFocus={props.onCustomFocus}
            onChange={(e) => props.onCustomChange("height", e.target.value)}
          />
        </div>
      </div>
    </div>
  );
}
