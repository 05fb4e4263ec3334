// The context menu drawn at a screen point. Items form groups (a new group at
// every change of layout and at every item with a divider); a grid group is a
// row of icon buttons, a slider item a labelled slider, a list item an icon
// and a label. Choosing a grid or list item runs it and closes the menu; a
// slider changes its value at once and leaves the menu open.
import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type SyntheticEvent } from "react";
import { createPortal } from "react-dom";
import { Icon } from "@/app/design/Icon";
import { Separator, Slider } from "@/app/design/Controls";
import type { MenuItem, MenuSlider } from "./types";

export const MENU_MIN_WIDTH = 200;
const ITEM_HEIGHT = 40;
const EDGE = 8;

export interface MenuGroup {
  layout: "list" | "grid" | "slider";
  separator: boolean;
  items: MenuItem[];
}

export function groupMenuItems(items: readonly MenuItem[]): MenuGroup[] {
  const groups: MenuGroup[] = [];
  for (const item of items) {
    const layout = item.layout ?? "list";
    const last = groups.at(-1);
    if (last && last.layout === layout && !item.separator) last.items.push(item);
    else groups.push({ layout, separator: item.separator === true, items: [item] });
  }
  return groups;
}

/** Where the menu's corner goes so that it stays on screen. */
export function menuPosition(x: number, y: number, itemCount: number, viewport: { width: number; height: number }): { left: number; top: number } {
  const clamp = (v: number, max: number) => Math.max(0, Math.min(v, Math.max(0, max)));
  return { left: clamp(x, viewport.width - MENU_MIN_WIDTH), top: clamp(y, viewport.height - ITEM_HEIGHT * itemCount) };
}

const gridColumns = (items: readonly MenuItem[]) => Math.min(6, Math.max(2, items[0]?.gridColumns ?? 5));

function ItemIcon({ item, dot = false }: { item: MenuItem; dot?: boolean }) {
  if (dot && item.iconColor) {
    return (
      <span
        aria-hidden="true"
        data-testid="menu-color-dot"
        className="inline-block h-4 w-4 shrink-0 rounded-full border"
        style={{ background: item.iconColor, borderColor: item.iconBorderColor ?? "transparent" }}
      />
    );
  }
  return item.icon ? <Icon icon={item.icon} size={16} color={item.iconColor} /> : <span className="h-4 w-4 shrink-0" />;
}

const keepToSelf = (e: SyntheticEvent) => e.stopPropagation();

function SliderItem({ item, slider }: { item: MenuItem; slider: MenuSlider }) {
  const [value, setValue] = useState(slider.value);
  return (
    <div className="px-2 py-1.5" onKeyDown={keepToSelf} onPointerDown={keepToSelf}>
      <div className="mb-1.5 flex items-center gap-2 text-sm">
        <ItemIcon item={item} />
        <span>{slider.formatLabel(value)}</span>
      </div>
      <Slider
        aria-label={slider.ariaLabel}
        min={slider.min}
        max={slider.max}
        step={slider.step}
        value={[value]}
        onValueChange={([next]) => {
          if (next === undefined) return;
          setValue(next);
          slider.onChange(next);
        }}
      />
    </div>
  );
}

export interface ContextMenuProps {
  x: number;
  y: number;
  items: readonly MenuItem[];
  onClose: () => void;
}

export function ContextMenu({ x, y, items, onClose }: ContextMenuProps) {
  const menu = useRef<HTMLDivElement>(null);
  const pressedInside = useRef(false);
  const [size, setSize] = useState(() => ({ width: window.innerWidth, height: window.innerHeight }));

  useLayoutEffect(() => {
    const onResize = () => setSize({ width: window.innerWidth, height: window.innerHeight });
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);

  useEffect(() => {
    // A press outside closes the menu; so does Escape.
    const onPointerDown = (e: PointerEvent) => {
      if (menu.current && !menu.current.contains(e.target as Node)) onClose();
    };
    const onKeyDown = (e: KeyboardEvent) => {
      if (e.key === "Escape") onClose();
    };
    document.addEventListener("pointerdown", onPointerDown, true);
    window.addEventListener("keydown", onKeyDown);
    return () => {
      document.removeEventListener("pointerdown", onPointerDown, true);
      window.removeEventListener("keydown", onKeyDown);
    };
  }, [onClose]);

  if (items.length === 0) return null;

  const { left, top } = menuPosition(x, y, items.length, size);
  const style: CSSProperties = {
    left: Math.max(EDGE, Math.min(left, size.width - MENU_MIN_WIDTH - EDGE)),
    top: Math.max(EDGE, top),
    minWidth: MENU_MIN_WIDTH,
    maxHeight: `calc(100vh - ${top + EDGE}px)`,
  };

  // The release of the right click that opened the menu (and any release that
  // did not start inside it) never chooses an item.
  const swallowStray = (e: SyntheticEvent) => {
    if (pressedInside.current) return;
    e.preventDefault();
    e.stopPropagation();
  };
  const choose = (item: MenuItem) => {
    pressedInside.current = false;
    item.action?.();
    onClose();
  };

  const groups = groupMenuItems(items);
  return createPortal(
    <div
      ref={menu}
      role="menu"
      data-testid="context-menu"
      className="fixed z-[200] overflow-y-auto rounded-md border border-border-light bg-popover p-1 text-popover-foreground shadow-md"
      style={style}
      onContextMenu={(e) => e.preventDefault()}
      onPointerDownCapture={() => {
        pressedInside.current = true;
      }}
      onPointerUpCapture={swallowStray}
      onClickCapture={swallowStray}
    >
      {groups.map((group, g) => (
        <div key={g}>
          {group.separator && g > 0 && <Separator className="my-1" />}
          {group.layout === "grid" ? (
            <div role="group" className="grid gap-1 p-1" style={{ gridTemplateColumns: `repeat(${gridColumns(group.items)}, minmax(0, 1fr))` }}>
              {group.items.map((item) => (
                <button
                  key={item.label}
                  type="button"
                  role="menuitem"
                  aria-label={item.label}
                  title={item.label}
                  className="flex h-8 items-center justify-center rounded hover:bg-surface-hover"
                  onClick={() => choose(item)}
                >
                  <ItemIcon item={item} dot />
                </button>
              ))}
            </div>
          ) : (
            group.items.map((item) =>
              group.layout === "slider" && item.slider ? (
                <SliderItem key={`slider:${item.slider.ariaLabel}`} item={item} slider={item.slider} />
              ) : (
                <button
                  key={item.label}
                  type="button"
                  role="menuitem"
                  className="flex w-full items-center gap-2 rounded px-2 py-1.5 text-left text-sm hover:bg-surface-hover"
                  onClick={() => choose(item)}
                >
                  <ItemIcon item={item} />
                  <span>{item.label}</span>
                </button>
              ),
            )
          )}
        </div>
      ))}
    </div>,
    document.body,
  );
}
