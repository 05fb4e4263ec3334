/**
 * The note editor's formatting toolbar. Its buttons never take the focus
 * from the text area; Left and Right move among them, wrapping around.
 */
import { useRef, type KeyboardEvent } from "react";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger, Tooltip, TooltipContent, TooltipTrigger } from "@/app/design/Overlays";
import type { MarkupAction } from "./markupOps";

export const NOTE_TOOLBAR_LABEL = "Note formatting";

interface Props {
  onAction(action: MarkupAction): void;
  /** The heading menu closed: the text area takes the focus back. */
  onMenuClosed(): void;
  style?: React.CSSProperties;
}

const buttonClass = "flex h-7 min-w-7 items-center justify-center rounded-md px-1.5 text-sm text-text-primary hover:bg-surface-hover focus-visible:ring-2 focus-visible:ring-ring";
const keep = (e: React.MouseEvent | React.PointerEvent) => e.preventDefault();

function ToolButton({ label, tooltip, children, onPress }: { label: string; tooltip: string; children: React.ReactNode; onPress(): void }) {
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <button type="button" aria-label={label} className={buttonClass} onMouseDown={keep} onClick={onPress}>
          {children}
        </button>
      </TooltipTrigger>
      <TooltipContent>{tooltip}</TooltipContent>
    </Tooltip>
  );
}

export function NoteFormattingToolbar({ onAction, onMenuClosed, style }: Props) {
  const ref = useRef<HTMLDivElement>(null);
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key !== "ArrowLeft" && e.key !== "ArrowRight") return;
    const buttons = Array.from(ref.current?.querySelectorAll<HTMLButtonElement>(":scope > button, :scope > span > button") ?? []);
    const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
    if (at < 0 || buttons.length === 0) return;
    e.preventDefault();
    const next = (at + (e.key === "ArrowRight" ? 1 : -1) + buttons.length) % buttons.length;
    buttons[next]!.focus();
  };
  return (
    <div
      ref={ref}
      role="toolbar"
      aria-label={NOTE_TOOLBAR_LABEL}
      className="absolute z-20 flex items-center gap-0.5 rounded-lg border border-border-light bg-surface p-1 shadow-md"
      style={style}
      onKeyDown={onKeyDown}
      onMouseDown={keep}
    >
      <ToolButton label="Bold" tooltip="Bold (Ctrl+B)" onPress={() => onAction("bold")}>
        <span className="font-bold">B</span>
      </ToolButton>
      <ToolButton label="Italic" tooltip="Italic (Ctrl+I)" onPress={() => onAction("italic")}>
        <span className="italic">I</span>
      </ToolButton>
      <DropdownMenu>
        <Tooltip>
          <TooltipTrigger asChild>
            <DropdownMenuTrigger asChild>
              <button type="button" aria-label="Heading" className={buttonClass} onMouseDown={keep}>
                <span className="font-semibold">H</span>
                <span aria-hidden="true" className="ml-0.5 text-[10px]">▼</span>
              </button>
            </DropdownMenuTrigger>
          </TooltipTrigger>
          <TooltipContent>Headings</TooltipContent>
        </Tooltip>
        <DropdownMenuContent
          onCloseAutoFocus={(e) => {
            e.preventDefault();
            onMenuClosed();
          }}
        >
          {([1, 2, 3] as const).map((level) => (
            <DropdownMenuItem key={level} onSelect={() => onAction(`heading${level}`)}>
              <span className="mr-2 font-semibold">H{level}</span>
              Heading {level}
            </DropdownMenuItem>
          ))}
        </DropdownMenuContent>
      </DropdownMenu>
      <ToolButton label="Bullet list" tooltip="Bullet list" onPress={() => onAction("bulletList")}>
        •
      </ToolButton>
    </div>
  );
}
