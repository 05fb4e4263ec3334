/**
 * The board's drawing surface: a canvas element sized to its container and
 * the device pixel ratio, drawn by `renderFrame` from the board document,
 * with wheel/pinch/pan viewport control, and pointer input handed to
 * `CanvasInteraction`.
 *
 * Extension points for the editing features:
 * - `tools`: extra gestures (see `CanvasTool` in interaction.ts);
 * - `renderers`: drawers that replace the built-in one of an element type;
 * - `columnRules`: the column feature's resize rules;
 * - `children`: DOM overlays (editors, menus) placed over the canvas.
 * - `renderContextMenu` / `emptyCanvasContextMenu`: the context menu opened by a
 *   right-button press or a long press (closed on any viewport change and Escape).
 * The imperative handle offers `forceRender`, `getCanvasElement`, `fitToContent`.
 */
import { forwardRef, useEffect, useImperativeHandle, useRef, useState, type ReactNode } from "react";
import type { BoardDocument, Viewport } from "@/elements/document";
import { getElementAtPosition } from "./geometry/hitTest";
import { applyViewportDelta, fitToContent, screenToCanvas, wheelToViewportDelta, type WheelMode } from "./geometry/viewport";
import { CanvasInteraction, createInteractionHooks, type CanvasTool, type PointerInput } from "./interaction";
import { prepareSceneTiles, prepareZoomTiles, renderFrame, type FrameInputs, type OverlayState } from "./render/frame";
import { ZoomTileLevels } from "./render/zoomTiles";
import { SceneTileCache } from "./render/sceneTiles";
import { StillFrameBuilder } from "./render/stillFrames";
import type { ImageMap, ImageVariantPicker } from "./render/context";
import type { ElementRendererOverrides } from "./render/elementRenderers";
import type { ResizeOptions } from "./gestures/resize";
import { findOverlappingElements } from "./render/shadows";
import { CANVAS_THEME_COLORS, type Theme } from "./render/theme";
import { createRenderScheduler } from "./scheduler";
import { preloadCanvasFonts } from "./text/fonts";
import { createClickToEdit, createLongPress } from "./pointerHelpers";
import { onFontEpochChange } from "./text/layoutCache";
import { devicePixelRatioNow, watchDevicePixelRatio } from "./devicePixelRatio";
import type { CanvasElement } from "@/elements/schema";

export interface BoardCanvasHandle {
  forceRender(): void;
  /** Draws a frame at once (benchmarks and the board export's preview). */
  renderNow(): void;
  /** Pans by screen pixels as a drag would, marking a viewport gesture. */
  panBy(dx: number, dy: number): void;
  getCanvasElement(): HTMLCanvasElement | null;
  fitToContent(): void;
}

/** Where the context menu opens: the client point, the element under it (or none) and the world point. */
export interface ContextMenuState {
  x: number;
  y: number;
  element: CanvasElement | null;
  canvasPosition: { x: number; y: number };
}

export interface BoardCanvasProps {
  document: BoardDocument;
  theme?: Theme;
  imageCache?: ImageMap;
  pickImageVariant?: ImageVariantPicker;
  wheelMode?: WheelMode;
  enableShadows?: boolean;
  /** Without interaction the canvas only pans, zooms and selects. */
  interactive?: boolean;
  tools?: readonly CanvasTool[];
  /** Drawers that replace the built-in one of their element type. */
  renderers?: ElementRendererOverrides;
  /** How columns and their children resize (minimum width, resizing the children with the column). */
  columnRules?: Required<Pick<ResizeOptions, "columnMinWidth" | "columnResize">>;
  editingTodoId?: string | null;
  editingColumnId?: string | null;
  palettes?: { note?: unknown; todo?: unknown };
  canvasBackground?: string | null;
  uploadingImages?: ReadonlyMap<string, { x: number; y: number; width: number; height: number }>;
  onDoubleClick?: (world: { x: number; y: number }, element: CanvasElement | null) => void;
  onMousePosition?: (x: number, y: number, over: boolean) => void;
  /** Opens the editor of an element (after a click on the only selected element). */
  onEditElement?: (id: string) => void;
  /** A touch or pen long press, with the element under it (added to the selection). */
  onLongPressContextMenu?: (clientX: number, clientY: number, element: CanvasElement | null) => void;
  /** Renders the open context menu; without it no menu opens. */
  renderContextMenu?: (menu: { state: ContextMenuState; onClose: () => void }) => ReactNode;
  /** Asked on a right press over empty canvas whether the menu may open there. */
  emptyCanvasContextMenu?: () => boolean;
  /** Per-frame overlay state of the column and connector features (hover targets, previews). */
  overlayState?: () => Partial<OverlayState>;
  /** The connector whose control point is being dragged, drawn at the drag position. */
  controlPointOverride?: () => { id: string; point: { x: number; y: number } } | null;
  /** Called after every drawn frame (tests and benchmarks watch it). */
  onFrameRendered?: () => void;
  className?: string;
  children?: ReactNode;
}

const ACTIVITY_MS = 150;
/** Below this zoom, frames that only move the view draw the element layer from cached tiles. */
const TILE_BELOW_ZOOM = 0.5;
/**
 * Tiles for the next gesture are prepared this long after a still frame, in
 * slices of this length with pauses between: first the pan tiles of the
 * view, then the zoom-level tiles around it.
 */
const PREPARE_DELAY_MS = 50;
const PREPARE_SLICE_MS = 6;
const PREPARE_PAUSE_MS = 10;
/** Time a turn may spend on a still frame drawn over several turns. */
const STILL_SLICE_MS = 10;
const EMPTY_IMAGES: ImageMap = { get: () => undefined };
const EMPTY_UPLOADS = new Map();

const isCoarse = () => typeof matchMedia !== "undefined" && matchMedia("(pointer: coarse)").matches;

export { devicePixelRatioNow };

/**
 * On the loopback test host (an http page on 127.0.0.1 or localhost; never
 * the desktop window's plixta: page) the mounted canvas is reachable as
 * `window.__plixtaCanvas` for end-to-end checks and the canvas benchmark.
 */
function exposeForScriptedChecks(handle: object): () => void {
  if (typeof location === "undefined" || location.protocol !== "http:" || !["127.0.0.1", "localhost"].includes(location.hostname)) return () => undefined;
  const w = window as unknown as { __plixtaCanvas?: object };
  w.__plixtaCanvas = handle;
  return () => {
    if (w.__plixtaCanvas === handle) delete w.__plixtaCanvas;
  };
}

export const BoardCanvas = forwardRef<BoardCanvasHandle, BoardCanvasProps>(function BoardCanvas(props, ref) {
  const containerRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const propsRef = useRef(props);
  propsRef.current = props;
  const doc = props.document;

  // Gestures draw from a local viewport and write the document at most once per frame.
  const local = useRef<{ value: Viewport; pending: Viewport | null; frame: number | null; committed: Viewport }>(null!);
  if (!local.current) {
    const v = doc.getState().viewport;
    local.current = { value: v, pending: null, frame: null, committed: v };
  }
  const size = useRef({ width: 0, height: 0 });
  const activity = useRef({ until: 0, timer: 0 as ReturnType<typeof setTimeout> | 0 });
  const overlap = useRef<{ list: readonly CanvasElement[] | null; set: Set<string> }>({ list: null, set: new Set() });
  const spaceHeld = useRef(false);
  const lastPan = useRef({ x: 0, y: 0 });
  const pointers = useRef(new Map<number, { x: number; y: number; type: string }>());
  const pinch = useRef<{ cx: number; cy: number; dist: number } | null>(null);

  const framesDrawn = useRef(0);
  const tiles = useRef(new SceneTileCache());
  const zoomTiles = useRef(new ZoomTileLevels());
  const stillFrames = useRef(new StillFrameBuilder());
  /** Whether the canvas shows a frame drawn during a gesture. */
  const gestureShown = useRef(false);
  /** The zoom of the last frame drawn outside a gesture: a gesture that leaves it is zooming. */
  const stillZoom = useRef<number | null>(null);
  const zoomedSinceStill = useRef(false);
  const preparing = useRef<ReturnType<typeof setTimeout> | 0>(0);
  const [contextMenu, setContextMenu] = useState<ContextMenuState | null>(null);
  const menuOpen = useRef(false);
  menuOpen.current = contextMenu !== null;
  const closeContextMenu = () => {
    if (menuOpen.current) setContextMenu(null);
  };
  function openContextMenu(clientX: number, clientY: number, allowEmpty: boolean) {
    const p = propsRef.current;
    if (!p.renderContextMenu || !doc.getState().board) return;
    const world = toWorld(clientX, clientY);
    const hit = getElementAtPosition(world.x, world.y, doc.getState().elements, local.current.value.zoom);
    if (!hit && !(allowEmpty && (p.emptyCanvasContextMenu?.() ?? false))) return;
    if (hit && !doc.getState().selectedIds.includes(hit.id)) doc.selectElements([...doc.getState().selectedIds, hit.id]);
    setContextMenu({ x: clientX, y: clientY, element: hit, canvasPosition: world });
  }

  const scheduler = useRef(createRenderScheduler(() => render()));
  const longPress = useRef(
    createLongPress({
      onLongPress: (x, y) => {
        interaction.current.cancelForLongPress();
        const world = toWorld(x, y);
        const hit = getElementAtPosition(world.x, world.y, doc.getState().elements, local.current.value.zoom);
        if (!hit) return;
        if (!doc.getState().selectedIds.includes(hit.id)) doc.selectElements([...doc.getState().selectedIds, hit.id]);
        propsRef.current.onLongPressContextMenu?.(x, y, hit);
        openContextMenu(x, y, false);
      },
    }),
  );
  const interaction = useRef<CanvasInteraction>(null!);
  if (!interaction.current) {
    const hooks = createInteractionHooks(doc, () => local.current.value.zoom, {
      isCoarsePointer: isCoarse,
      columnMinWidth: (column, startWidth, elements) => propsRef.current.columnRules?.columnMinWidth(column, startWidth, elements) ?? 0,
      columnResize: (state, proposed, d) => propsRef.current.columnRules?.columnResize(state, proposed, d) ?? false,
    });
    interaction.current = new CanvasInteraction(doc, hooks, () => local.current.value.zoom, {
      clickToEdit: createClickToEdit((id) => propsRef.current.onEditElement?.(id)),
      onPanStart: () => {},
      onPanMove: (cx, cy) => panBy(cx, cy),
      onPanEnd: () => flush(),
      isSpaceHeld: () => spaceHeld.current,
      requestRender: () => scheduler.current.request(),
      onActivity: () => signalActivity(),
    });
  }

  function signalActivity() {
    activity.current.until = performance.now() + ACTIVITY_MS;
    if (activity.current.timer) clearTimeout(activity.current.timer);
    activity.current.timer = setTimeout(() => {
      activity.current.timer = 0;
      scheduler.current.request();
    }, ACTIVITY_MS + 10);
  }
  const isActive = () => performance.now() < activity.current.until;

  function applyLocal(v: Viewport) {
    const l = local.current;
    l.value = v;
    l.pending = v;
    if (l.frame === null) l.frame = requestAnimationFrame(() => flush());
  }

  function flush() {
    const l = local.current;
    if (l.frame !== null) cancelAnimationFrame(l.frame);
    l.frame = null;
    const pending = l.pending;
    l.pending = null;
    if (!pending) return;
    l.committed = pending;
    doc.setViewport(pending);
  }

  function applyDelta(delta: { dx: number; dy: number; deltaScale: number }, clientX: number, clientY: number) {
    const canvas = canvasRef.current;
    if (!canvas) return;
    const next = applyViewportDelta(local.current.value, canvas.getBoundingClientRect(), delta, clientX, clientY);
    if (!next) return;
    closeContextMenu();
    signalActivity();
    applyLocal(next);
    scheduler.current.request();
  }

  function panBy(clientX: number, clientY: number) {
    const dx = clientX - lastPan.current.x, dy = clientY - lastPan.current.y;
    const before = local.current.value;
    applyDelta({ dx, dy, deltaScale: 1 }, clientX, clientY);
    if (local.current.value !== before) lastPan.current = { x: clientX, y: clientY };
  }

  function toWorld(clientX: number, clientY: number) {
    const canvas = canvasRef.current;
    return screenToCanvas(clientX, clientY, canvas ? canvas.getBoundingClientRect() : null, local.current.value);
  }

  /** The inputs of a frame drawn now at this pixel ratio, outside or during a viewport gesture. */
  function frameInputs(active: boolean, ratio: number): FrameInputs | null {
    const canvas = canvasRef.current;
    if (!canvas) return null;
    const p = propsRef.current;
    const state = doc.getState();
    const w = Math.round(size.current.width * ratio), h = Math.round(size.current.height * ratio);
    const theme = p.theme ?? "light";
    const v = local.current.value;
    // The bitmap is always filled: the board's own colour, else the canvas background setting
    // (whose default is the theme's canvas colour).
    const boardBg = state.board?.settings?.backgroundColor?.[theme];
    const background = boardBg || p.canvasBackground || CANVAS_THEME_COLORS[theme].canvasBackground;
    let shadows: Set<string> | null = null;
    if (p.enableShadows ?? true) {
      if (active) shadows = new Set();
      else {
        if (overlap.current.list !== state.elements) overlap.current = { list: state.elements, set: findOverlappingElements(state.elements) };
        shadows = overlap.current.set;
      }
    }
    const rect = canvas.getBoundingClientRect();
    const a = screenToCanvas(rect.left, rect.top, rect, v), b = screenToCanvas(rect.right, rect.bottom, rect, v);
    const visibleWorld = rect.width > 0 && rect.height > 0 ? { x: a.x, y: a.y, width: b.x - a.x, height: b.y - a.y } : null;
    const hooks = interaction.current.hooks;
    return {
      elements: state.elements,
      selectedIds: new Set(state.selectedIds),
      viewport: { ...v, pixelRatio: ratio, tierPixelRatio: devicePixelRatioNow() },
      theme,
      background,
      images: p.imageCache ?? EMPTY_IMAGES,
      pickVariant: p.pickImageVariant,
      editingTodoId: p.editingTodoId ?? null,
      editingColumnId: p.editingColumnId ?? null,
      palettes: p.palettes ?? {},
      renderers: p.renderers,
      grid: { visible: state.grid.enabled, size: state.grid.size },
      uploading: p.uploadingImages ?? EMPTY_UPLOADS,
      shadows,
      controlPointOverride: p.controlPointOverride?.() ?? null,
      draggingIds: hooks.drag.isDragging() ? new Set(state.selectedIds) : null,
      visibleWorld,
      overlays: (p.interactive ?? true)
        ? { marquee: hooks.dragSelect.getSelectionRect(), todoDrag: null, coarsePointer: isCoarse(), readOnly: state.readOnly, ...p.overlayState?.() }
        : null,
      bitmap: { width: w, height: h },
    };
  }

  function render() {
    const canvas = canvasRef.current;
    const ctx = canvas?.getContext("2d");
    if (!canvas || !ctx) return;
    const p = propsRef.current;
    const active = isActive();
    const ratio = active ? 1 : devicePixelRatioNow();
    const inputs = frameInputs(active, ratio)!;
    const fitBitmap = () => {
      if (canvas.width !== inputs.bitmap.width) canvas.width = inputs.bitmap.width;
      if (canvas.height !== inputs.bitmap.height) canvas.height = inputs.bitmap.height;
      return ctx;
    };
    const v = local.current.value;
    const far = v.zoom < TILE_BELOW_ZOOM;
    // A gesture that passes in close and comes back out finds the levels it rendered on the way;
    // a view that rests close in has no use for them.
    if (!far && !active) {
      tiles.current.reset();
      zoomTiles.current.reset();
    }
    // A gesture that has left the still frame's zoom draws from zoom-level tiles to its end, even where it
    // comes back to that zoom: the pan tiles there may be few, and a pan frame renders all it lacks at once.
    if (active && stillZoom.current !== null && v.zoom !== stillZoom.current) zoomedSinceStill.current = true;
    if (!active) {
      stillZoom.current = v.zoom;
      zoomedSinceStill.current = false;
    }
    const zooming = active && far && zoomedSinceStill.current;
    // The still frame that ends a gesture is drawn over several turns when it is costly (far out, thousands of
    // shadowed elements; near, blurred picture shadows), the gesture's last frame staying up meanwhile (and the
    // bitmap at its size), so that no turn carries all of its rasterising. A cheap one is complete in its first turn.
    const stepwise = !active && (gestureShown.current || stillFrames.current.pending);
    const built = stepwise ? stillFrames.current.draw(fitBitmap, inputs, performance.now() + STILL_SLICE_MS) : "declined";
    let settled = true;
    if (built === "declined") {
      stillFrames.current.reset();
      settled = renderFrame(fitBitmap(), {
        ...inputs,
        tiles: active && far && !zooming ? tiles.current : null,
        zoomTiles: zooming ? zoomTiles.current : null,
      });
    }
    // Zoom-level tiles still missing, or the rest of a still frame, are drawn by the frames that follow.
    if (!settled || built === "pending") scheduler.current.request();
    if (built !== "pending") {
      gestureShown.current = active;
      if (!active && far) prepareSoon();
      framesDrawn.current += 1;
      p.onFrameRendered?.();
    }
    const hooks = interaction.current.hooks;
    canvas.style.cursor = interaction.current.isPanning ? "grabbing" : spaceHeld.current ? "grab" : interaction.current.hooks.rotate.isRotating() ? "alias" : hooks.drag.isDragging() ? "move" : interaction.current.cursor;
  }

  /**
   * After a still frame far out, renders in slices of a few milliseconds,
   * while the view stays still, the pan tiles of the view and then the
   * zoom-level tiles around its zoom, so that the first frame of a pan or of
   * a zoom draws from tiles.
   */
  function prepareSoon() {
    if (preparing.current) clearTimeout(preparing.current);
    const slice = () => {
      preparing.current = 0;
      if (isActive() || local.current.value.zoom >= TILE_BELOW_ZOOM) return;
      const inputs = frameInputs(true, 1);
      if (!inputs) return;
      const deadline = performance.now() + PREPARE_SLICE_MS;
      const panReady = prepareSceneTiles(tiles.current, inputs, deadline);
      if (panReady && performance.now() < deadline && prepareZoomTiles(zoomTiles.current, inputs, deadline)) return;
      preparing.current = setTimeout(slice, PREPARE_PAUSE_MS);
    };
    preparing.current = setTimeout(slice, PREPARE_DELAY_MS);
  }

  useImperativeHandle(ref, () => ({
    forceRender: () => scheduler.current.request(),
    renderNow: () => render(),
    panBy: (dx, dy) => {
      const r = canvasRef.current?.getBoundingClientRect();
      if (r) applyDelta({ dx, dy, deltaScale: 1 }, r.left + r.width / 2, r.top + r.height / 2);
    },
    getCanvasElement: () => canvasRef.current,
    fitToContent: () => {
      const next = fitToContent(doc.getState().elements, size.current);
      if (next) {
        applyLocal(next);
        flush();
        scheduler.current.request();
      }
    },
  }));

  useEffect(() => {
    const unsubscribe = doc.subscribe((state, previous) => {
      const v = state.viewport;
      const l = local.current;
      const adopted = v !== previous.viewport && (v.zoom !== l.committed.zoom || v.panX !== l.committed.panX || v.panY !== l.committed.panY);
      if (adopted) {
        if (l.frame !== null) cancelAnimationFrame(l.frame);
        l.frame = null;
        l.pending = null;
        l.value = v;
        l.committed = v;
      }
      // The canvas's own flush of a gesture's viewport was drawn when it was applied: drawing the
      // same frame again would double the cost of every zoom and pan step.
      const sameScene = state.board === previous.board && state.elements === previous.elements && state.grid === previous.grid
        && state.selectedIds === previous.selectedIds && state.readOnly === previous.readOnly;
      if (sameScene && !adopted) return;
      scheduler.current.request();
    });
    const offScripted = exposeForScriptedChecks({
      document: doc,
      canvas: () => canvasRef.current,
      renderNow: () => render(),
      panBy: (dx: number, dy: number) => {
        const r = canvasRef.current?.getBoundingClientRect();
        if (r) applyDelta({ dx, dy, deltaScale: 1 }, r.left + r.width / 2, r.top + r.height / 2);
      },
      /** Zooms about the middle as a wheel step would, marking a viewport gesture. */
      zoomBy: (scale: number) => {
        const r = canvasRef.current?.getBoundingClientRect();
        if (r) applyDelta({ dx: 0, dy: 0, deltaScale: scale }, r.left + r.width / 2, r.top + r.height / 2);
      },
      zoomTilesRendered: () => zoomTiles.current.rendered,
      hitTest: (x: number, y: number) => getElementAtPosition(x, y, doc.getState().elements, local.current.value.zoom)?.id ?? null,
      frames: () => framesDrawn.current,
      images: () => propsRef.current.imageCache ?? EMPTY_IMAGES,
    });
    const offFonts = onFontEpochChange(() => scheduler.current.request());
    // The backing store follows the ratio when the window changes monitor or the page zooms.
    const offRatio = watchDevicePixelRatio(() => scheduler.current.request());
    void preloadCanvasFonts().then(() => scheduler.current.request());
    return () => {
      unsubscribe();
      offFonts();
      offRatio();
      offScripted();
      flush();
      scheduler.current.cancel();
      if (preparing.current) clearTimeout(preparing.current);
    };
  }, [doc]);

  useEffect(() => {
    scheduler.current.request();
  });

  useEffect(() => {
    const container = containerRef.current;
    const canvas = canvasRef.current;
    if (!container || !canvas) return;
    const resize = () => {
      const r = container.getBoundingClientRect();
      canvas.style.width = `${r.width}px`;
      canvas.style.height = `${r.height}px`;
      size.current = { width: r.width, height: r.height };
      render();
    };
    resize();
    const observer = typeof ResizeObserver !== "undefined" ? new ResizeObserver(resize) : null;
    observer?.observe(container);
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      const delta = wheelToViewportDelta(e, propsRef.current.wheelMode ?? "pan");
      if (delta) applyDelta(delta, e.clientX, e.clientY);
    };
    canvas.addEventListener("wheel", onWheel, { passive: false });
    const editable = (t: EventTarget | null) =>
      t instanceof HTMLElement && (t.tagName === "INPUT" || t.tagName === "TEXTAREA" || t.isContentEditable);
    const onKeyDown = (e: KeyboardEvent) => {
      if (e.key === "Escape") closeContextMenu();
      if (editable(e.target)) return;
      if (e.key === " " && e.code === "Space") {
        e.preventDefault();
        spaceHeld.current = true;
        scheduler.current.request();
      }
    };
    const onKeyUp = (e: KeyboardEvent) => {
      if (e.code === "Space") {
        spaceHeld.current = false;
        scheduler.current.request();
      }
    };
    window.addEventListener("keydown", onKeyDown);
    window.addEventListener("keyup", onKeyUp);
    return () => {
      observer?.disconnect();
      canvas.removeEventListener("wheel", onWheel);
      window.removeEventListener("keydown", onKeyDown);
      window.removeEventListener("keyup", onKeyUp);
    };
  }, []);

  interaction.current.basic = !(props.interactive ?? true);

  useEffect(() => {
    const offs = (props.tools ?? []).map((tool) => interaction.current.registerTool(tool));
    return () => offs.forEach((off) => off());
  }, [props.tools]);

  const input = (e: React.PointerEvent): PointerInput => ({
    world: toWorld(e.clientX, e.clientY),
    clientX: e.clientX,
    clientY: e.clientY,
    button: e.button,
    shiftKey: e.shiftKey,
    altKey: e.altKey,
    pointerType: e.pointerType,
  });

  const pinchMeasure = () => {
    const touches = [...pointers.current.values()].filter((p) => p.type === "touch");
    if (touches.length !== 2) return null;
    const a = touches[0]!, b = touches[1]!;
    return { cx: (a.x + b.x) / 2, cy: (a.y + b.y) / 2, dist: Math.hypot(a.x - b.x, a.y - b.y) };
  };

  return (
    <div
      ref={containerRef}
      className={`canvas-container ${props.className ?? ""}`}
      style={{ width: "100%", height: "100%", position: "relative", overflow: "hidden", background: props.canvasBackground ?? CANVAS_THEME_COLORS[props.theme ?? "light"].canvasBackground }}
      onContextMenu={(e) => e.preventDefault()}
    >
      <canvas
        ref={canvasRef}
        role="application"
        aria-roledescription="canvas workspace"
        aria-label="Mood board canvas for visual organization"
        tabIndex={0}
        style={{ display: "block", touchAction: "none" }}
        onPointerDown={(e) => {
          if (e.button === 2) {
            if (propsRef.current.interactive ?? true) openContextMenu(e.clientX, e.clientY, true);
            return;
          }
          pointers.current.set(e.pointerId, { x: e.clientX, y: e.clientY, type: e.pointerType });
          lastPan.current = { x: e.clientX, y: e.clientY };
          try {
            e.currentTarget.setPointerCapture(e.pointerId);
          } catch {
            /* capture is best effort */
          }
          longPress.current.onPointerDown(e);
          const m = pinchMeasure();
          if (m) {
            longPress.current.cancel();
            if (m.dist >= 4) pinch.current = m;
            interaction.current.pointerUp(input(e), true);
            return;
          }
          interaction.current.pointerDown(input(e));
          scheduler.current.request();
        }}
        onPointerMove={(e) => {
          if (pointers.current.has(e.pointerId)) pointers.current.set(e.pointerId, { x: e.clientX, y: e.clientY, type: e.pointerType });
          longPress.current.onPointerMove(e);
          const world = toWorld(e.clientX, e.clientY);
          propsRef.current.onMousePosition?.(world.x, world.y, true);
          const m = pinchMeasure();
          if (m && pinch.current) {
            const prev = pinch.current;
            const ratio = m.dist / prev.dist;
            const scale = prev.dist >= 4 && m.dist >= 4 && Math.abs(ratio - 1) > 0.03 ? Math.pow(ratio, 0.6) : 1;
            applyDelta({ dx: m.cx - prev.cx, dy: m.cy - prev.cy, deltaScale: scale }, m.cx, m.cy);
            pinch.current = { cx: m.cx, cy: m.cy, dist: scale !== 1 ? m.dist : prev.dist };
            return;
          }
          interaction.current.pointerMove({ ...input(e), button: e.buttons === 0 ? -2 : e.button });
          if (interaction.current.isGestureActive()) signalActivity();
          scheduler.current.request();
        }}
        onPointerUp={(e) => {
          longPress.current.onPointerUp();
          pointers.current.delete(e.pointerId);
          if (pinch.current && !pinchMeasure()) pinch.current = null;
          interaction.current.pointerUp(input(e), false);
          flush();
        }}
        onPointerCancel={(e) => {
          longPress.current.cancel();
          pointers.current.delete(e.pointerId);
          pinch.current = null;
          interaction.current.pointerUp(input(e), true);
          flush();
        }}
        onPointerLeave={() => propsRef.current.onMousePosition?.(0, 0, false)}
        onDoubleClick={(e) => {
          interaction.current.callbacksClickToEditCancel();
          const world = toWorld(e.clientX, e.clientY);
          const hit = getElementAtPosition(world.x, world.y, doc.getState().elements, local.current.value.zoom);
          propsRef.current.onDoubleClick?.(world, hit);
        }}
      />
      {props.children}
      {contextMenu && props.renderContextMenu?.({ state: contextMenu, onClose: () => setContextMenu(null) })}
    </div>
  );
});
