// The small colour pickers the settings dialog shows: a grid of the family
// colours, a grid of canvas backgrounds, and an editor of the eight slots of
// a slot palette.
import { useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/app/design/Overlays";
import { contrastTextColor, outlineColor } from "@/elements/colors/colorText";
import { CANVAS_BACKGROUNDS, type ColorEntry, type NamedColor, type SlotPalette, type Theme } from "@/elements/colors/families";
import { resolveElementColors } from "@/elements/colors/resolve";

/** Index reached from `index` by an arrow key in a grid of `count` cells, wrapping around. */
export function gridKeyTarget(key: string, index: number, count: number, columns: number): number | null {
  if (count === 0) return null;
  switch (key) {
    case "ArrowRight": return (index + 1) % count;
    case "ArrowLeft": return (index - 1 + count) % count;
    case "ArrowDown": return (index + columns) % count;
    case "ArrowUp": return (index - columns + count) % count;
    case "Home": return 0;
    case "End": return count - 1;
    default: return null;
  }
}

interface GridOption {
  value: string;
  fill: string;
  label: string;
  tooltip: string;
  content?: ReactNode;
}

function RadioGrid({ options, value, onChange, columns, cellClass, testId }: { options: readonly GridOption[]; value: string | undefined; onChange: (value: string) => void; columns: number; cellClass: string; testId: string }) {
  const refs = useRef<(HTMLButtonElement | null)[]>([]);
  const selected = options.findIndex((o) => o.value.toLowerCase() === value?.toLowerCase());
  const onKeyDown = (e: KeyboardEvent, index: number) => {
    const next = gridKeyTarget(e.key, index, options.length, columns);
    if (next === null) return;
    e.preventDefault();
    refs.current[next]?.focus();
    onChange(options[next]!.value);
  };
  return (
    <div role="radiogroup" data-testid={testId} className="grid gap-2" style={{ gridTemplateColumns: `repeat(${columns}, max-content)` }}>
      {options.map((o, i) => {
        const checked = i === selected;
        return (
          <Tooltip key={o.value + i}>
            <TooltipTrigger asChild>
              <button
                ref={(node) => {
                  refs.current[i] = node;
                }}
                type="button"
                role="radio"
                aria-checked={checked}
                aria-label={o.label}
                tabIndex={checked || (selected < 0 && i === 0) ? 0 : -1}
                onClick={() => onChange(o.value)}
                onKeyDown={(e) => onKeyDown(e, i)}
                className={`${cellClass} rounded-md outline-none transition-transform focus-visible:ring-2 focus-visible:ring-ring ${checked ? "scale-110 border-[3px] border-primary" : "border border-border-light"}`}
                style={{ background: o.fill, boxShadow: `inset 0 0 0 1px ${outlineColor(o.fill)}` }}
              >
                {o.content}
              </button>
            </TooltipTrigger>
            <TooltipContent>{o.tooltip}</TooltipContent>
          </Tooltip>
        );
      })}
    </div>
  );
}

/** The family colours as a radio grid of 4 columns; the value is the colour's background. */
export function ColorSwatchGrid({ colors, value, onChange, palette, theme = "light" }: { colors: readonly NamedColor[]; value: string | undefined; onChange: (color: string) => void; palette?: SlotPalette; theme?: Theme }) {
  const options = colors.map((c) => {
    const shown = palette ? resolveElementColors({ color: c.background }, palette, theme, c).background : c.background;
    return { value: c.background, fill: shown, label: `Select ${c.name} color`, tooltip: c.name };
  });
  return <RadioGrid options={options} value={value} onChange={onChange} columns={4} cellClass="h-9 w-9" testId="color-swatch-grid" />;
}

/** The canvas backgrounds of one theme as a radio grid of 3 columns, each showing its name. */
export function BackgroundPicker({ theme, value, onChange }: { theme: Theme; value: string | undefined; onChange: (color: string) => void }) {
  const options = CANVAS_BACKGROUNDS[theme].map((b) => {
    const text = contrastTextColor(b.color);
    const shadow = text === "#fff" ? "0 1px 2px rgba(0, 0, 0, 0.5)" : "0 1px 2px rgba(255, 255, 255, 0.5)";
    return {
      value: b.color,
      fill: b.color,
      label: `Select ${b.name} background`,
      tooltip: b.name,
      content: <span className="text-xs font-medium" style={{ color: text, textShadow: shadow }}>{b.name}</span>,
    };
  });
  return <RadioGrid options={options} value={value} onChange={onChange} columns={3} cellClass="h-12 w-20" testId="background-picker" />;
}

/**
 * The first eight slots of a palette for the theme. Clicking a slot opens
 * the system colour input under it; each change reports the slot with the
 * picked background and its contrasting text colour.
 */
export function PaletteSlotEditor({ palette, theme, onSlotChange }: { palette: SlotPalette; theme: Theme; onSlotChange: (index: number, theme: Theme, entry: ColorEntry) => void }) {
  const [open, setOpen] = useState<number | null>(null);
  return (
    <div className="grid gap-2" style={{ gridTemplateColumns: "repeat(4, max-content)" }} data-testid="palette-slot-editor">
      {palette.slice(0, 8).map((slot, i) => {
        const color = slot[theme].background;
        return (
          <div key={i} className="relative flex flex-col items-center">
            <Tooltip>
              <TooltipTrigger asChild>
                <button
                  type="button"
                  aria-label={`Edit color slot ${i + 1}`}
                  onClick={() => setOpen(i)}
                  className="h-9 w-9 rounded-md border border-border-light outline-none focus-visible:ring-2 focus-visible:ring-ring"
                  style={{ background: color, boxShadow: `inset 0 0 0 1px ${outlineColor(color)}` }}
                />
              </TooltipTrigger>
              <TooltipContent>{`Slot ${i + 1}: ${color}`}</TooltipContent>
            </Tooltip>
            {open === i && (
              <input
                type="color"
                aria-label={`Pick color for slot ${i + 1}`}
                autoFocus
                defaultValue={color.length === 7 ? color.toLowerCase() : "#000000"}
                onChange={(e) => onSlotChange(i, theme, { background: e.target.value, text: contrastTextColor(e.target.value) })}
                onBlur={() => setOpen(null)}
                className="mt-1 h-6 w-9"
              />
            )}
          </div>
        );
      })}
    </div>
  );
}
