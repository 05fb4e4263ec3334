// The element-creation toolbar: one button per tool, a divider and the
// Export button; a floating bar at the top of the canvas that can be
// collapsed, or a bar along the bottom edge in narrow windows. The tool row
// scrolls sideways when it does not fit.
import { useLayoutEffect, useRef, useState, type ChangeEvent, type ReactNode, type RefObject } from "react";
import { ChevronLeft, ChevronRight } from "lucide-react";
import { Icon, elementKindIcons, disclosureIcons } from "@/app/design/Icon";
import { Kbd, Separator } from "@/app/design/Controls";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/app/design/Overlays";
import { joinClassNames } from "@/app/design/classNames";
import { useIsCompact } from "@/app/utils/mediaQuery";
import type { ToolDefinition } from "@/features/actions/tools";
import type { CanvasCover } from "@/boards/store/boardStore";
import { readToolbarCollapsed, writeToolbarCollapsed } from "./collapsedState";
import { useCanvasCoverReport } from "./canvasCover";

export interface ToolbarTool {
  tool: ToolDefinition;
  run: () => void;
  /** The toggle's pressed state (connector mode). */
  active?: boolean;
}

export interface ToolbarProps {
  tools: readonly ToolbarTool[];
  disabled: boolean;
  viewOnly: boolean;
  hasBoard: boolean;
  exportDisabled: boolean;
  exportTooltip: string;
  onExport: () => void;
  fileInputRef: RefObject<HTMLInputElement | null>;
  onFileChange: (event: ChangeEvent<HTMLInputElement>) => void;
  positioning?: "floating" | "bottom-bar" | "auto";
  /** Told how far the toolbar reaches into the canvas, whenever that changes. */
  reportCover?: (cover: CanvasCover) => void;
}

const SCROLL_STEP = 150;
const SCROLL_SLACK = 2;

export function toolAccessibleName(tool: ToolDefinition): string {
  return tool.kind === "toggle" ? `${tool.label} (${tool.hint})` : `Add ${tool.label} (${tool.hint})`;
}

export function exportTooltipFor(hasBoard: boolean, hasElements: boolean): string {
  if (!hasBoard) return "Select a board to export";
  if (!hasElements) return "Add elements to export";
  return "Export board as image or PDF";
}

function toolTooltip(tool: ToolDefinition, viewOnly: boolean, hasBoard: boolean): ReactNode {
  if (viewOnly) return "View-only — cannot edit shared board";
  if (!hasBoard) return "Select a board to add elements";
  return (
    <span className="flex items-center gap-2">
      {tool.kind === "toggle" ? tool.label : `Add ${tool.label}`}
      <Kbd size="sm">{tool.hint}</Kbd>
    </span>
  );
}

function WithTooltip({ content, children }: { content: ReactNode; children: ReactNode }) {
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <span className="inline-flex">{children}</span>
      </TooltipTrigger>
      <TooltipContent side="bottom">{content}</TooltipContent>
    </Tooltip>
  );
}

function useScrollArrows(row: RefObject<HTMLDivElement | null>) {
  const [arrows, setArrows] = useState({ left: false, right: false });
  useLayoutEffect(() => {
    const node = row.current;
    if (!node) return;
    const update = () => {
      const left = node.scrollLeft > SCROLL_SLACK;
      const right = node.scrollWidth - node.clientWidth - node.scrollLeft > SCROLL_SLACK;
      setArrows((prev) => (prev.left === left && prev.right === right ? prev : { left, right }));
    };
    update();
    node.addEventListener("scroll", update, { passive: true });
    window.addEventListener("resize", update);
    const observer = typeof ResizeObserver !== "undefined" ? new ResizeObserver(update) : null;
    observer?.observe(node);
    return () => {
      node.removeEventListener("scroll", update);
      window.removeEventListener("resize", update);
      observer?.disconnect();
    };
  }, [row]);
  const scroll = (direction: 1 | -1) => row.current?.scrollBy({ left: direction * SCROLL_STEP, behavior: "smooth" });
  return { arrows, scroll };
}

export function Toolbar({
  tools, disabled, viewOnly, hasBoard, exportDisabled, exportTooltip, onExport, fileInputRef, onFileChange, positioning = "auto", reportCover,
}: ToolbarProps) {
  const compact = useIsCompact();
  const placement = positioning === "auto" ? (compact ? "bottom-bar" : "floating") : positioning;
  const floating = placement === "floating";
  const [collapsed, setCollapsed] = useState(readToolbarCollapsed);
  const isCollapsed = floating && collapsed;
  const row = useRef<HTMLDivElement>(null);
  const { arrows, scroll } = useScrollArrows(row);
  const root = useRef<HTMLDivElement>(null);
  useCanvasCoverReport(root, reportCover, `${placement}:${isCollapsed}`);

  const toggleCollapsed = () => {
    const next = !collapsed;
    setCollapsed(next);
    writeToolbarCollapsed(next);
  };

  const buttonClass =
    "inline-flex h-9 w-9 shrink-0 items-center justify-center rounded-md text-text-primary hover:bg-hover-overlay active:bg-active-overlay disabled:pointer-events-none disabled:opacity-50 aria-pressed:bg-surface-active";

  return (
    <div
      ref={root}
      role="toolbar"
      aria-label={isCollapsed ? "Toolbar (collapsed)" : "Element creation tools"}
      data-testid="element-toolbar"
      data-placement={placement}
      className={joinClassNames(
        "pointer-events-none absolute z-20 flex flex-col items-center",
        floating ? "left-1/2 top-16 -translate-x-1/2" : "inset-x-0 bottom-0 pb-[env(safe-area-inset-bottom)]",
      )}
    >
      <div
        data-testid="toolbar"
        className={joinClassNames(
          "pointer-events-auto flex max-w-[calc(100vw-2rem)] items-center gap-1 border border-border-light bg-surface p-1 shadow-md",
          floating ? "rounded-lg" : "w-full max-w-none justify-center rounded-none border-x-0 border-b-0",
        )}
        hidden={isCollapsed}
      >
        {arrows.left && (
          <button type="button" className={buttonClass} aria-label="Scroll tools left" onClick={() => scroll(-1)}>
            <ChevronLeft size={16} aria-hidden="true" />
          </button>
        )}
        <div ref={row} data-testid="toolbar-tool-row" className="flex min-w-0 items-center gap-1 overflow-x-auto [scrollbar-width:none]">
          {tools.map(({ tool, run, active }) => (
            <WithTooltip key={tool.id} content={toolTooltip(tool, viewOnly, hasBoard)}>
              <button
                type="button"
                className={buttonClass}
                data-tool={tool.id}
                aria-label={toolAccessibleName(tool)}
                aria-pressed={tool.kind === "toggle" ? active === true : undefined}
                disabled={disabled}
                onClick={run}
              >
                <Icon icon={elementKindIcons[tool.id]} size={18} />
              </button>
            </WithTooltip>
          ))}
          <Separator orientation="vertical" className="mx-1 h-6" />
          <WithTooltip content={exportTooltip}>
            <button
              type="button"
              className={joinClassNames(buttonClass, "w-auto gap-1 px-2 text-sm")}
              data-tool="export"
              aria-label="Export board"
              disabled={exportDisabled}
              onClick={onExport}
            >
              <Icon icon={elementKindIcons.export} size={18} />
              <span>Export</span>
            </button>
          </WithTooltip>
        </div>
        {arrows.right && (
          <button type="button" className={buttonClass} aria-label="Scroll tools right" onClick={() => scroll(1)}>
            <ChevronRight size={16} aria-hidden="true" />
          </button>
        )}
      </div>
      {floating && (
        <WithTooltip content={collapsed ? "Expand toolbar" : "Collapse toolbar"}>
          <button
            type="button"
            data-testid="toolbar-collapse"
            aria-label={collapsed ? "Expand toolbar" : "Collapse toolbar"}
            aria-expanded={!collapsed}
            className="pointer-events-auto -mt-px flex h-4 w-10 items-center justify-center rounded-b-md border border-t-0 border-border-light bg-surface text-text-secondary hover:bg-surface-hover"
            onClick={toggleCollapsed}
          >
            <Icon icon={collapsed ? disclosureIcons.collapse : disclosureIcons.expand} size={12} />
          </button>
        </WithTooltip>
      )}
      <input ref={fileInputRef} type="file" accept="image/*" multiple hidden data-testid="toolbar-image-input" onChange={onFileChange} />
    </div>
  );
}
