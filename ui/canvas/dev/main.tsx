/**
 * A page that shows one board on the canvas, for end-to-end tests and the
 * canvas benchmark only (built by vite.config.ts in this folder, never part
 * of the application bundle). The board persists in local storage 500 ms
 * after the last change, standing in for the board store's autosave.
 * Query: `?board=fixed` (the reference board), `?board=generated&count=N`,
 * `?grid=1`, `?shadows=0`, `?fresh=1` (ignore what was saved).
 */
import { createRoot } from "react-dom/client";
import { useRef } from "react";
import { BoardCanvas, type BoardCanvasHandle } from "../BoardCanvas";
import { createMemoryBoardDocument } from "../document";
import { loadElements } from "@/elements/reconstruct";
import { createColumn, createLink, createNote, createSwatch, createTodo, getCreationPosition } from "@/elements/create";
import { fixedBoardElements, generatedBoardElements } from "./sampleBoards";
import type { ImageMap } from "../render/context";
import { getElementAtPosition } from "../geometry/hitTest";
import { createConnectorTool } from "../tools/connectorTool";
import { createTodoItemDragTool } from "../tools/todoItemDragTool";

const params = new URLSearchParams(location.search);
const STORAGE_KEY = "canvas-test-board";
const saved = params.get("fresh") ? null : localStorage.getItem(STORAGE_KEY);
const which = params.get("board") ?? "empty";
const parsed = saved ? (JSON.parse(saved) as { elements: unknown[]; viewport: { zoom: number; panX: number; panY: number } }) : null;
const initial = parsed?.elements ?? (which === "fixed" ? fixedBoardElements() : which === "generated" ? generatedBoardElements(Number(params.get("count") ?? 10000)) : []);

const doc = createMemoryBoardDocument({
  board: { id: "test-board", name: "Test board" },
  elements: loadElements(initial),
  viewport: parsed?.viewport ?? { zoom: 1, panX: 0, panY: 0 },
  grid: { enabled: params.get("grid") === "1", size: 20 },
});

let firstFrameAt: number | null = null;
const onFrame = () => {
  if (firstFrameAt === null && doc.getState().elements.length > 0) firstFrameAt = performance.now();
};

let saveTimer: ReturnType<typeof setTimeout> | undefined;
let saves = 0;
doc.subscribe((state, previous) => {
  if (state.elements === previous.elements && state.viewport === previous.viewport) return;
  clearTimeout(saveTimer);
  saveTimer = setTimeout(() => {
    localStorage.setItem(STORAGE_KEY, JSON.stringify({ elements: state.elements, viewport: state.viewport }));
    saves += 1;
  }, 500);
});

/** Solid-colour stand-ins for stored images, so the benchmark draws real bitmaps. */
function makeImages(): ImageMap {
  const map = new Map<string, HTMLCanvasElement & { complete: boolean; naturalWidth: number; naturalHeight: number }>();
  for (let i = 0; i < 16; i++) {
    const c = Object.assign(document.createElement("canvas"), { width: 256, height: 256 }) as HTMLCanvasElement & { complete: boolean; naturalWidth: number; naturalHeight: number };
    const ctx = c.getContext("2d")!;
    ctx.fillStyle = `hsl(${i * 22}, 60%, 55%)`;
    ctx.fillRect(0, 0, 256, 256);
    c.complete = true;
    c.naturalWidth = 256;
    c.naturalHeight = 256;
    map.set(`img-${i}`, c);
  }
  return { get: (src) => map.get(src) };
}
const images = makeImages();
const connectorTool = createConnectorTool(doc, () => doc.getState().viewport.zoom);
const todoItemDrag = createTodoItemDragTool(doc);
const tools = [connectorTool, todoItemDrag];
const overlayState = () => ({ connector: connectorTool.overlay(), todoDrag: todoItemDrag.overlay() });
window.addEventListener("keydown", (e) => {
  if (e.key === "Escape" && connectorTool.isDrawingMode()) connectorTool.cancelDraw();
});

function App() {
  const canvas = useRef<BoardCanvasHandle>(null);
  (window as unknown as Record<string, unknown>).__canvasTest = {
    doc,
    canvas: () => canvas.current,
    saves: () => saves,
    firstFrameAt: () => firstFrameAt,
    hitTest: (x: number, y: number) => getElementAtPosition(x, y, doc.getState().elements, doc.getState().viewport.zoom)?.id ?? null,
    images,
    flushSave: () => {
      const s = doc.getState();
      localStorage.setItem(STORAGE_KEY, JSON.stringify({ elements: s.elements, viewport: s.viewport }));
    },
  };
  const create = (fn: (d: typeof doc, x: number, y: number) => { id: string }) => () => {
    const v = doc.getState().viewport;
    const p = getCreationPosition({ x: v.panX, y: v.panY });
    const el = fn(doc, p.x, p.y);
    doc.selectElements([el.id]);
  };
  return (
    <div style={{ display: "flex", flexDirection: "column", width: "100%", height: "100%" }}>
      <div style={{ display: "flex", gap: 4, padding: 4 }}>
        <button data-testid="add-note" onClick={create(createNote)}>Note</button>
        <button data-testid="add-todo" onClick={create(createTodo)}>Todo</button>
        <button data-testid="add-swatch" onClick={create(createSwatch)}>Swatch</button>
        <button data-testid="add-column" onClick={create(createColumn)}>Column</button>
        <button data-testid="add-link" onClick={create(createLink)}>Link</button>
        <button data-testid="add-connector" onClick={() => connectorTool.setDrawingMode(true)}>Connector</button>
        <button data-testid="fit" onClick={() => canvas.current?.fitToContent()}>Fit</button>
      </div>
      <div style={{ flex: 1, minHeight: 0 }}>
        <BoardCanvas ref={canvas} document={doc} imageCache={images} enableShadows={params.get("shadows") !== "0"} onFrameRendered={onFrame} tools={tools} overlayState={overlayState} controlPointOverride={connectorTool.controlPointOverride} />
      </div>
    </div>
  );
}

createRoot(document.getElementById("root")!).render(<App />);
