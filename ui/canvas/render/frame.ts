/**
 * One frame: background, grid, elements (culled, in zIndex order, with or
 * without shadows), upload placeholders, then the overlays when the canvas
 * is interactive. Nothing is kept between frames except derived caches.
 */
import type { CanvasElement } from "@/elements/schema";
import type { Rect } from "../geometry/bounds";
import { cullElements, sceneIndexFor } from "../geometry/sceneIndex";
import { getTodoItemRows, TODO } from "../text/textLayout";
import type { DrawElementContext, ImageMap, ImageVariantPicker, RenderViewport } from "./context";
import { drawElement, type ElementRendererOverrides } from "./elementRenderers";
import { drawGrid } from "./grid";
import { drawAnchorDots, drawConnectorPreview, drawDetachBadge, drawDropTargetHighlight, drawPlusButton, type HoveredAnchor } from "./overlays";
import { drawConnectorHandles, drawMarquee, drawResizeHandles, drawRotationHandle, drawTodoDragHandles, drawTodoReorderIndicator } from "./overlays";
import { drawElementWithShadow } from "./shadows";
import { CANVAS_THEME_COLORS, type Theme } from "./theme";
import type { SceneKey, SceneTileCache } from "./sceneTiles";
import type { LevelPainter, ZoomTileLevels } from "./zoomTiles";
import { getFontEpoch } from "../text/layoutCache";

export interface TodoDragOverlay {
  todoId: string;
  draggedIndex: number;
  targetIndex: number;
}

export interface ConnectorOverlay {
  /** Connector-drawing mode, or a start/end handle being dragged: show anchor dots. */
  showAnchors: boolean;
  previewFrom: { x: number; y: number } | null;
  previewPoint: { x: number; y: number } | null;
  hovered: HoveredAnchor | null;
}

export interface OverlayState {
  marquee: Rect | null;
  todoDrag: TodoDragOverlay | null;
  coarsePointer: boolean;
  readOnly: boolean;
  /** Column hover state kept by the column gestures. */
  dropTargetColumnId?: string | null;
  detachHoverId?: string | null;
  pointerColumnId?: string | null;
  hoveredPlusColumnId?: string | null;
  connector?: ConnectorOverlay | null;
}

export interface FrameInputs {
  elements: readonly CanvasElement[];
  selectedIds: ReadonlySet<string>;
  viewport: RenderViewport;
  theme: Theme;
  background: string | null;
  images: ImageMap;
  pickVariant?: ImageVariantPicker;
  editingTodoId: string | null;
  editingColumnId: string | null;
  palettes: { note?: unknown; todo?: unknown };
  /** Drawers that replace the built-in one of their element type. */
  renderers?: ElementRendererOverrides;
  grid: { visible: boolean; size: number };
  uploading: ReadonlyMap<string, Rect>;
  shadows: ReadonlySet<string> | null;
  /** While a connector's control point is dragged, it is drawn at the drag position. */
  controlPointOverride?: { id: string; point: { x: number; y: number } } | null;
  /** Elements being dragged are lifted above everything while they move. */
  draggingIds: ReadonlySet<string> | null;
  /** The visible world rectangle, or null when the canvas has no size. */
  visibleWorld: Rect | null;
  overlays: OverlayState | null;
  bitmap: { width: number; height: number };
  /** Tiles of the element layer for frames that only move the view (see sceneTiles.ts). */
  tiles?: SceneTileCache | null;
  /** Tiles at fixed zoom levels for frames of a gesture that zooms far out (see zoomTiles.ts). */
  zoomTiles?: ZoomTileLevels | null;
}

/** Time a zooming frame may spend rendering missing zoom-level tiles. */
export const ZOOM_TILE_BUDGET_MS = 5;

const CULL_MARGIN_PX = 40;

function liftDragged(elements: readonly CanvasElement[], dragging: ReadonlySet<string> | null): readonly CanvasElement[] {
  if (!dragging || dragging.size === 0) return elements;
  let top = -Infinity;
  for (const el of elements) top = Math.max(top, el.zIndex);
  return elements.map((el) => (dragging.has(el.id) && el.type !== "column" ? { ...el, zIndex: top + 1 + Math.max(el.zIndex, 0) } : el));
}

function sceneKey(f: FrameInputs, list: readonly CanvasElement[]): SceneKey {
  const v = f.viewport;
  return {
    elements: list,
    selected: [...f.selectedIds].join("\n"),
    zoom: v.zoom,
    pixelRatio: v.pixelRatio,
    tierPixelRatio: v.tierPixelRatio,
    theme: f.theme,
    images: f.images,
    pickVariant: f.pickVariant,
    editingTodoId: f.editingTodoId,
    editingColumnId: f.editingColumnId,
    paletteNote: f.palettes.note,
    paletteTodo: f.palettes.todo,
    // Gestures pass a fresh empty set every frame: every empty set is the same scene.
    shadows: f.shadows === null ? "none" : f.shadows.size === 0 ? "empty" : f.shadows,
    background: f.background,
    grid: f.grid.visible ? `grid ${f.grid.size}` : "",
    fontEpoch: getFontEpoch(),
  };
}

/**
 * Draws one frame; answers false when it was drawn from zoom-level tiles of
 * which some are still missing, so that another frame should follow.
 */
export function renderFrame(ctx: CanvasRenderingContext2D, f: FrameInputs): boolean {
  const { viewport: v, bitmap } = f;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  fillBackground(ctx, f.background, bitmap);
  const scene = frameScene(f);
  const { list, visible, key } = scene;
  const base = layerBase(f);
  const drawLayer = layerDrawer(f, base);
  const s = v.zoom * v.pixelRatio;
  const tileView = { ...v, bitmap };
  const tiles = f.tiles ?? null;
  let settled = true;
  let fromTiles = false;
  if (f.zoomTiles) {
    const drawn = f.zoomTiles.draw(ctx, key, tileView, f.background, levelPainter(f, list, base), performance.now() + ZOOM_TILE_BUDGET_MS);
    if (drawn === "declined") fillBackground(ctx, f.background, bitmap);
    else {
      fromTiles = true;
      settled = drawn === "complete";
    }
  }
  const mode = tiles && !fromTiles ? tiles.prepare(key) : "direct";
  if (mode === "tiles") fromTiles = tiles!.draw(ctx, tileView, f.background, (c, world) => drawLayer(c, cullElements(list, world, CULL_MARGIN_PX / v.zoom), world));
  if (mode === "harvest") {
    // Drawn at the tiles' whole-pixel origin, so its pixels can be kept as tiles.
    const o = tiles!.origin(tileView);
    ctx.save();
    ctx.setTransform(s, 0, 0, s, o.x, o.y);
    drawLayer(ctx, visible, f.visibleWorld);
    ctx.restore();
    tiles!.harvest(ctx.canvas, tileView);
  }
  ctx.save();
  ctx.setTransform(...frameTransform(f));
  if (!fromTiles && mode !== "harvest") drawLayer(ctx, visible, f.visibleWorld);
  drawAboveLayer(ctx, f, scene);
  ctx.restore();
  return settled;
}

/** What a frame draws: the list as shown (control point dragged, dragged elements lifted), the culled draw list, the scene key. */
export interface FrameScene {
  shown: readonly CanvasElement[];
  list: readonly CanvasElement[];
  visible: readonly CanvasElement[];
  key: SceneKey;
}

export function frameScene(f: FrameInputs): FrameScene {
  const override = f.controlPointOverride;
  const shown = override
    ? f.elements.map((el) => (el.id === override.id && el.type === "connector" ? { ...el, controlPoint: override.point } : el))
    : f.elements;
  const list = liftDragged(shown, f.draggingIds);
  const visible = f.visibleWorld && f.visibleWorld.width > 0 && f.visibleWorld.height > 0
    ? cullElements(list, f.visibleWorld, CULL_MARGIN_PX / f.viewport.zoom)
    : sceneIndexFor(list).drawOrder;
  return { shown, list, visible, key: sceneKey(f, list) };
}

/** The world transform of a frame's bitmap. */
export function frameTransform(f: FrameInputs): [number, number, number, number, number, number] {
  const v = f.viewport, s = v.zoom * v.pixelRatio;
  return [s, 0, 0, s, -v.panX * s + f.bitmap.width / 2, -v.panY * s + f.bitmap.height / 2];
}

/** Upload placeholders and overlays, over the element layer, in the frame's world transform. */
export function drawAboveLayer(ctx: CanvasRenderingContext2D, f: FrameInputs, scene: FrameScene): void {
  const colors = CANVAS_THEME_COLORS[f.theme];
  for (const rect of f.uploading.values()) drawUploadPlaceholder(ctx, rect, f.viewport.zoom, f.theme, colors.primary);
  if (f.overlays) drawOverlays(ctx, { ...f, elements: scene.shown }, scene.visible);
}

type LayerBase = Omit<DrawElementContext, "isSelected">;

/** Draws the grid and the given elements of the layer, in world units, for `base.viewport`. */
function layerDrawer(f: FrameInputs, base: LayerBase) {
  const colors = CANVAS_THEME_COLORS[f.theme];
  const drawItems = itemDrawer(f, base);
  return (c: CanvasRenderingContext2D, items: readonly CanvasElement[], world: Rect | null) => {
    if (f.grid.visible && world) drawGrid(c, base.viewport, { enabled: true, size: f.grid.size }, world, f.theme, colors);
    drawItems(c, items);
  };
}

/** Draws elements of the layer in the given order, with shadows when the frame has them. */
function itemDrawer(f: FrameInputs, base: LayerBase) {
  return (c: CanvasRenderingContext2D, items: readonly CanvasElement[]) => {
    for (const el of items) {
      const dc = { ...base, isSelected: f.selectedIds.has(el.id) };
      if (f.shadows) drawElementWithShadow(c, el, dc, f.shadows);
      else drawElement(c, el, dc);
    }
  };
}

/** The drawers of a still frame's element layer: the background and grid, then elements. */
export function stillLayerDrawers(f: FrameInputs) {
  const base = layerBase(f);
  const grid = layerDrawer(f, base);
  return {
    background: (c: CanvasRenderingContext2D) => fillBackground(c, f.background, f.bitmap),
    grid: (c: CanvasRenderingContext2D) => grid(c, [], f.visibleWorld),
    items: itemDrawer(f, base),
  };
}

/** The painter of zoom-level tiles: the layer drawn as a frame at the level's zoom would draw it. */
function levelPainter(f: FrameInputs, list: readonly CanvasElement[], base: LayerBase): LevelPainter {
  return (zoom) => {
    const draw = layerDrawer(f, { ...base, viewport: { ...base.viewport, zoom } });
    return (c, world) => draw(c, cullElements(list, world, CULL_MARGIN_PX / zoom), world);
  };
}

function layerBase(f: FrameInputs): LayerBase {
  return {
    viewport: f.viewport, theme: f.theme, colors: CANVAS_THEME_COLORS[f.theme], images: f.images, editingTodoId: f.editingTodoId,
    editingColumnId: f.editingColumnId, allElements: f.elements, palettes: f.palettes, pickVariant: f.pickVariant,
    renderers: f.renderers,
  };
}

/**
 * While the view is still, renders until `deadline` the pan tiles of its
 * next gesture frame (see sceneTiles.ts); `f` are the inputs of a gesture
 * frame of this view. Answers true when nothing is left to do.
 */
export function prepareSceneTiles(tiles: SceneTileCache, f: FrameInputs, deadline: number): boolean {
  const list = liftDragged(f.elements, f.draggingIds);
  const drawLayer = layerDrawer(f, layerBase(f));
  const margin = CULL_MARGIN_PX / f.viewport.zoom;
  return tiles.fill(sceneKey(f, list), { ...f.viewport, bitmap: f.bitmap }, f.background, (c, world) => drawLayer(c, cullElements(list, world, margin), world), deadline);
}

/**
 * While the view is still, renders until `deadline` the zoom-level tiles a
 * zoom step from it would need first (see zoomTiles.ts); `f` are the inputs
 * of a gesture frame of this view. Answers true when nothing is left to do.
 */
export function prepareZoomTiles(zoomTiles: ZoomTileLevels, f: FrameInputs, deadline: number): boolean {
  const list = liftDragged(f.elements, f.draggingIds);
  return zoomTiles.prepare(sceneKey(f, list), { ...f.viewport, bitmap: f.bitmap }, f.background, levelPainter(f, list, layerBase(f)), deadline);
}

function fillBackground(ctx: CanvasRenderingContext2D, background: string | null, bitmap: { width: number; height: number }): void {
  if (background) {
    ctx.fillStyle = background;
    ctx.fillRect(0, 0, bitmap.width, bitmap.height);
  } else {
    ctx.clearRect(0, 0, bitmap.width, bitmap.height);
  }
}

function drawUploadPlaceholder(ctx: CanvasRenderingContext2D, r: Rect, zoom: number, theme: Theme, primary: string): void {
  ctx.fillStyle = theme === "dark" ? "#2D2D2D" : "#E5E5E5";
  ctx.fillRect(r.x, r.y, r.width, r.height);
  ctx.strokeStyle = primary;
  ctx.lineWidth = 2 / zoom;
  ctx.setLineDash([8 / zoom, 8 / zoom]);
  ctx.strokeRect(r.x, r.y, r.width, r.height);
  ctx.setLineDash([]);
  const a = ((Date.now() % 1000) / 1000) * Math.PI * 2;
  ctx.lineWidth = 3 / zoom;
  ctx.lineCap = "round";
  ctx.beginPath();
  ctx.arc(r.x + r.width / 2, r.y + r.height / 2, Math.min(32, Math.min(r.width, r.height) / 4) / zoom, a, a + 1.5 * Math.PI);
  ctx.stroke();
}

function drawOverlays(ctx: CanvasRenderingContext2D, f: FrameInputs, visible: readonly CanvasElement[]): void {
  const o = f.overlays!;
  const colors = CANVAS_THEME_COLORS[f.theme];
  const oc = { zoom: f.viewport.zoom, colors, coarsePointer: o.coarsePointer };
  const sorted = sceneIndexFor(f.elements).drawOrder;
  const measureCtx = ctx;
  measureCtx.font = TODO.font;
  const measure = (t: string) => measureCtx.measureText(t).width;
  for (const el of sorted) {
    if (el.type !== "todo") continue;
    if (f.selectedIds.has(el.id) || f.editingTodoId === el.id || o.todoDrag?.todoId === el.id) drawTodoDragHandles(ctx, el, getTodoItemRows(el, measure), oc);
  }
  const byId = (id: string | null | undefined) => (id ? sorted.find((el) => el.id === id) : undefined);
  const drop = byId(o.dropTargetColumnId);
  if (drop?.type === "column") drawDropTargetHighlight(ctx, drop, oc);
  const detach = byId(o.detachHoverId);
  if (detach?.type === "image" && detach.parentColumn) drawDetachBadge(ctx, detach, oc, f.theme);
  if (!o.readOnly) {
    for (const el of sorted) {
      if (el.type === "column" && !el.locked && (f.selectedIds.has(el.id) || el.id === o.pointerColumnId)) drawPlusButton(ctx, el, el.id === o.hoveredPlusColumnId, oc, f.theme);
    }
  }
  if (o.todoDrag) {
    const todo = sorted.find((el) => el.id === o.todoDrag!.todoId);
    if (todo?.type === "todo") drawTodoReorderIndicator(ctx, todo, getTodoItemRows(todo, measure), o.todoDrag.draggedIndex, o.todoDrag.targetIndex, oc);
  }
  if (o.marquee) drawMarquee(ctx, o.marquee, oc);
  const selected = sorted.filter((el) => f.selectedIds.has(el.id));
  for (const el of selected) if (el.type !== "connector") drawResizeHandles(ctx, el, oc);
  if (selected.length === 1 && selected[0]!.type === "image") drawRotationHandle(ctx, selected[0]!, oc);
  const c = o.connector;
  if (c) {
    if (c.showAnchors) for (const el of visible) if (el.type !== "connector") drawAnchorDots(ctx, el, c.previewPoint, c.hovered, oc);
    if (c.previewFrom && c.previewPoint) drawConnectorPreview(ctx, c.previewFrom, c.previewPoint, oc);
    for (const el of selected) if (el.type === "connector") drawConnectorHandles(ctx, el, f.elements, oc, f.theme);
  }
}
