// The menu of a right click on an element: the items of its kind, the
// arrange items for the selection, then the common items (opacity, lock,
// stacking order, delete). Registry actions are listed by value: their label,
// icon and enabled test come from the action, which gets the element clicked
// as its input. The other items act on the element clicked.
import { boardStore } from "@/boards/store/boardStore";
import { elementActionIcons } from "@/app/design/elementActionIcons";
import { createLogger } from "@/app/platform/logger";
import { clearAllCompletedTodos, clearCompletedItems } from "@/elements/todo";
import type { CanvasElement, ElementOf } from "@/elements/schema";
import { ARRANGE_LABELS, type ArrangeMode } from "@/features/arrange/modes";
import { CONNECTOR_ARROWS, CONNECTOR_DASH_STYLES, CONNECTOR_DEFAULTS, CONNECTOR_LINE_COLORS, CONNECTOR_THICKNESSES, DEFAULT_LINE_COLOR_SWATCH } from "@/features/connectors/styles";
import { dispatchArrange, getAction } from "@/features/actions/registry";
import { hasCrop, resetCrop, toggleLock } from "@/features/actions/operations";
import type { Action } from "@/features/actions/types";
import { contextMenuSlotColors } from "@/elements/colors/resolve";
import { openTitleEditor } from "@/features/editors/editing";
import { openHexColorEditor, startColorPicking } from "@/features/swatches/swatchState";
import { openLinkEditor } from "@/features/links";
import { followLink } from "@/features/links/followLink";
import { switchConnectorLineType } from "@/features/connectors/lineType";
import { countArrangeable } from "@/features/arrange/boardArrange";
import type { MenuItem } from "./types";

const log = createLogger({ module: "ContextMenu" });

export interface ElementMenuContext {
  theme: "light" | "dark";
  /** Writes text to the system clipboard; absent when the platform cannot. */
  writeText?: (text: string) => Promise<void>;
}

const doc = boardStore.document;
const patch = (id: string, change: Record<string, unknown>) => doc.updateElement(id, change);

/** The registry action `id` as an item for the element clicked; none while the action is not enabled for it. */
function actionItems(el: CanvasElement, ...entries: Array<string | [string, Partial<MenuItem>]>): MenuItem[] {
  const input = { elementId: el.id };
  return entries.flatMap((entry) => {
    const [id, extra] = typeof entry === "string" ? [entry, {}] : entry;
    const action: Action = getAction(id);
    if (!action.enabled(input)) return [];
    return [{ label: action.label, icon: action.icon, ...extra, action: () => void action.perform(input) }];
  });
}

function copyItem(label: string, text: string, ctx: ElementMenuContext, separator: boolean): MenuItem {
  return {
    label,
    icon: elementActionIcons.copyToClipboard,
    separator,
    action: () => {
      ctx.writeText?.(text).catch((error: unknown) => log.error(`Failed to copy ${label.toLowerCase()}:`, error));
    },
  };
}

function titleItems(el: ElementOf<"image"> | ElementOf<"todo"> | ElementOf<"swatch">): MenuItem[] {
  if (el.title) {
    return [
      { label: "Edit Title", icon: elementActionIcons.editTitle, action: () => openTitleEditor(el.id) },
      { label: "Remove Title", icon: elementActionIcons.removeTitle, separator: true, action: () => patch(el.id, { title: undefined }) },
    ];
  }
  return [{ label: "Add Title", icon: elementActionIcons.addTitle, separator: true, action: () => openTitleEditor(el.id) }];
}

function slotColorItems(el: ElementOf<"note"> | ElementOf<"todo">, ctx: ElementMenuContext): MenuItem[] {
  return contextMenuSlotColors(el.type, ctx.theme).map((slot) => ({
    label: slot.label,
    icon: elementActionIcons.colorSwatch,
    iconColor: slot.background,
    iconBorderColor: slot.border,
    layout: "grid" as const,
    action: () => patch(el.id, { color: slot.background, colorSlotIndex: slot.slotIndex }),
  }));
}

function imageItems(el: ElementOf<"image">): MenuItem[] {
  const items: MenuItem[] = actionItems(
    el,
    "rotateClockwise", "rotateCounterClockwise", "resetRotation", "mirrorHorizontal", "mirrorVertical", "resetImageSize",
    ["reloadImage", { separator: true }], ["cropImage", { separator: true }],
  );
  if (el.isPlaceholder !== true && hasCrop(el)) items.push({ label: "Reset Crop", icon: elementActionIcons.resetCrop, action: () => resetCrop(doc, el.id) });
  return [...items, ...titleItems(el)];
}

function todoItems(el: ElementOf<"todo">, ctx: ElementMenuContext): MenuItem[] {
  const items = slotColorItems(el, ctx);
  if (el.items.length > 0) {
    const allDone = el.items.every((item) => item.completed);
    items.push({
      label: allDone ? "Mark All Incomplete" : "Mark All Complete",
      icon: allDone ? elementActionIcons.markIncomplete : elementActionIcons.markComplete,
      separator: items.length > 0,
      action: () => patch(el.id, { items: el.items.map((item) => (item.completed === !allDone ? item : { ...item, completed: !allDone })) }),
    });
    if (el.items.some((item) => item.completed)) {
      items.push({ label: "Clear Completed Items", icon: elementActionIcons.clearCompleted, action: () => clearCompletedItems(doc, el.id) });
    }
  }
  items.push({ label: "Clear All Completed Todos", icon: elementActionIcons.clearCompleted, separator: true, action: () => clearAllCompletedTodos(doc) });
  return [...items, ...titleItems(el)];
}

function swatchItems(el: ElementOf<"swatch">, ctx: ElementMenuContext): MenuItem[] {
  const canCopy = ctx.writeText !== undefined;
  const items: MenuItem[] = [
    { label: "Pick Color", icon: elementActionIcons.pickColor, action: () => startColorPicking(el.id) },
    { label: "Edit Color", icon: elementActionIcons.editColor, separator: !canCopy, action: () => openHexColorEditor(el.id, el.color) },
  ];
  if (canCopy) items.push(copyItem("Copy Color", el.color, ctx, true));
  return [...items, ...titleItems(el)];
}

function linkItems(el: ElementOf<"link">, ctx: ElementMenuContext): MenuItem[] {
  const items: MenuItem[] = [{ label: "Edit Link", icon: elementActionIcons.editLink, action: () => openLinkEditor(el.id) }];
  if (el.linkType === "board" && el.targetBoardId) {
    items.push(
      { label: "Go to Board", icon: elementActionIcons.goToBoard, action: () => void followLink(el.id) },
      copyItem("Copy Board ID", el.targetBoardId, ctx, true),
    );
  } else if (el.linkType === "url" && el.url) {
    items.push(
      { label: "Open URL", icon: elementActionIcons.openUrl, action: () => void followLink(el.id) },
      copyItem("Copy URL", el.url, ctx, true),
    );
  }
  return items;
}

const checked = (label: string, current: boolean) => (current ? `${label} ✓` : label);

function connectorItems(el: ElementOf<"connector">): MenuItem[] {
  const thickness = el.lineThickness ?? CONNECTOR_DEFAULTS.lineThickness;
  const dash = el.dashStyle ?? CONNECTOR_DEFAULTS.dashStyle;
  const arrow = el.arrowDirection ?? CONNECTOR_DEFAULTS.arrowDirection;
  const curved = el.lineType === "quadratic";
  return [
    ...CONNECTOR_LINE_COLORS.map<MenuItem>(({ label, value }) => ({
      label: checked(label, value === null ? el.lineColor === undefined : el.lineColor?.toLowerCase() === value.toLowerCase()),
      icon: elementActionIcons.colorSwatch,
      iconColor: value ?? DEFAULT_LINE_COLOR_SWATCH,
      layout: "grid",
      action: () => patch(el.id, { lineColor: value ?? undefined }),
    })),
    ...CONNECTOR_THICKNESSES.map<MenuItem>(({ label, value }) => ({
      label: checked(label, thickness === value), icon: elementActionIcons.lineThickness, action: () => patch(el.id, { lineThickness: value }),
    })),
    ...CONNECTOR_DASH_STYLES.map<MenuItem>(({ label, value }) => ({
      label: checked(label, dash === value), icon: elementActionIcons.dashStyle, action: () => patch(el.id, { dashStyle: value }),
    })),
    ...CONNECTOR_ARROWS.map<MenuItem>(({ label, value }) => ({
      label: checked(label, arrow === value), icon: elementActionIcons.arrowDirection, action: () => patch(el.id, { arrowDirection: value }),
    })),
    {
      label: curved ? "Switch to Straight" : "Switch to Curve",
      icon: elementActionIcons.lineType,
      separator: true,
      action: () => switchConnectorLineType(el.id, curved ? "straight" : "quadratic"),
    },
  ];
}

const ALIGN_ICONS: Record<ArrangeMode, MenuItem["icon"]> = {
  "align-left": elementActionIcons.alignLeft,
  "align-center-x": elementActionIcons.alignCenterX,
  "align-right": elementActionIcons.alignRight,
  "align-top": elementActionIcons.alignTop,
  "align-center-y": elementActionIcons.alignCenterY,
  "align-bottom": elementActionIcons.alignBottom,
  "distribute-horizontal": elementActionIcons.distributeHorizontal,
  "distribute-vertical": elementActionIcons.distributeVertical,
  spread: elementActionIcons.spread,
  "auto-arrange": elementActionIcons.autoArrange,
};

function arrangeItems(selectedIds: readonly string[]): MenuItem[] {
  const count = countArrangeable(selectedIds);
  if (count < 2) return [];
  const modes: ArrangeMode[] = ["align-left", "align-center-x", "align-right", "align-top", "align-center-y", "align-bottom"];
  if (count >= 3) modes.push("distribute-horizontal", "distribute-vertical");
  const grid = modes.map<MenuItem>((mode) => ({
    label: ARRANGE_LABELS[mode], icon: ALIGN_ICONS[mode], layout: "grid", gridColumns: 3, action: () => dispatchArrange({ mode, scope: "selection" }),
  }));
  const items: MenuItem[] = [
    ...grid,
    { label: "Spread Out", icon: elementActionIcons.spread, action: () => dispatchArrange({ mode: "spread", scope: "selection" }) },
    { label: "Auto-arrange", icon: elementActionIcons.autoArrange, action: () => dispatchArrange({ mode: "auto-arrange", scope: "selection" }) },
    { label: "Shuffle layout", icon: elementActionIcons.shuffle, action: () => dispatchArrange({ mode: "auto-arrange", scope: "selection", shuffle: true }) },
  ];
  items[0] = { ...items[0]!, separator: true };
  return items;
}

/** An absent or invalid opacity counts as fully opaque. */
export function opacityOf(el: CanvasElement): number {
  const value = el.opacity;
  return typeof value === "number" && Number.isFinite(value) && value >= 0 && value <= 1 ? value : 1;
}

function commonItems(el: CanvasElement): MenuItem[] {
  const locked = el.locked === true;
  const items: MenuItem[] = [
    {
      label: `Opacity ${Math.round(opacityOf(el) * 100)}%`,
      icon: elementActionIcons.opacity,
      layout: "slider",
      slider: {
        value: opacityOf(el), min: 0, max: 1, step: 0.05, ariaLabel: "Opacity",
        formatLabel: (value) => `Opacity ${Math.round(value * 100)}%`,
        onChange: (value) => patch(el.id, { opacity: value }),
      },
    },
    { label: locked ? "Unlock" : "Lock", icon: locked ? elementActionIcons.unlock : elementActionIcons.lock, separator: true, action: () => toggleLock(doc, el.id) },
    ...actionItems(el, "bringToFront", "bringForward", "sendBackward", "sendToBack"),
  ];
  if (!locked) items.push({ label: "Delete", icon: elementActionIcons.delete, separator: true, action: () => doc.deleteElements([el.id]) });
  return items;
}

function kindItems(el: CanvasElement, ctx: ElementMenuContext): MenuItem[] {
  switch (el.type) {
    case "image":
      return imageItems(el);
    case "note":
      return slotColorItems(el, ctx);
    case "todo":
      return todoItems(el, ctx);
    case "swatch":
      return swatchItems(el, ctx);
    case "link":
      return linkItems(el, ctx);
    case "connector":
      return connectorItems(el);
    case "column":
      return [];
  }
}

export function buildElementMenu(element: CanvasElement, selectedIds: readonly string[], ctx: ElementMenuContext): MenuItem[] {
  return [...kindItems(element, ctx), ...arrangeItems(selectedIds), ...commonItems(element)];
}
