// Boards for the canvas end-to-end tests and the canvas benchmark, and the
// steps that put one on the real board page of the app served by the core:
// the board is created and filled through the core's commands, then opened
// from the sidebar. The page's canvas is reachable as `window.__plixtaCanvas`
// on the test host ({ document, canvas(), renderNow(), panBy(), hitTest(), images() }).
import { invokeInPage, openApp } from "./harness.mjs";

/** A small board with one element of every kind; `picture` is a stored image ({ path, thumbnail_path }). */
export function fixedBoardElements(picture) {
  return [
    { id: "col-1", type: "column", x: -520, y: -260, width: 240, height: 420, rotation: 0, zIndex: 1, title: "Column", children: ["img-1"], padding: 16, titleFontSize: 18 },
    { id: "img-1", type: "image", x: -504, y: -200, width: 208, height: 140, rotation: 0, zIndex: 2, src: picture.path, ...(picture.thumbnail_path ? { thumbnailSrc: picture.thumbnail_path } : {}), originalWidth: picture.width, originalHeight: picture.height, parentColumn: "col-1", title: "Reference" },
    { id: "note-1", type: "note", x: -200, y: -240, width: 260, height: 150, rotation: 0, zIndex: 3, title: "Idea", content: "A short note that wraps over a few lines of text." },
    { id: "todo-1", type: "todo", x: 120, y: -240, width: 260, height: 140, rotation: 0, zIndex: 4, title: "Tasks",
      items: [{ id: "t1", text: "Open item", completed: false }, { id: "t2", text: "Done item", completed: true }, { id: "t3", text: "Indented", completed: false, indent: 1 }] },
    { id: "sw-1", type: "swatch", x: -200, y: 0, width: 80, height: 80, rotation: 0, zIndex: 5, color: "#2c7a7b", title: "Teal" },
    { id: "sw-2", type: "swatch", x: -150, y: 40, width: 80, height: 80, rotation: 0, zIndex: 6, color: "#f2dd9d" },
    { id: "link-1", type: "link", x: 0, y: 0, width: 260, height: 90, rotation: 0, zIndex: 7, linkType: "url", url: "https://example.com/some/longer/path/here", label: "Example" },
    { id: "img-2", type: "image", x: 320, y: 10, width: 120, height: 90, rotation: 20, zIndex: 8, src: "", originalWidth: 120, originalHeight: 90, isPlaceholder: true },
    { id: "conn-1", type: "connector", x: 0, y: 0, width: 1, height: 1, rotation: 0, zIndex: 9,
      startEndpoint: { kind: "attached", elementId: "note-1", anchor: "right-center" },
      endEndpoint: { kind: "attached", elementId: "todo-1", anchor: "left-center" }, label: "next" },
  ];
}

/** A deterministic board of `count` mixed elements spread over a square; images cycle through `pictures`. */
export function generatedBoardElements(count, pictures) {
  let seed = 1;
  const rand = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
  const side = Math.ceil(Math.sqrt(count)) * 160;
  const out = [];
  const kinds = ["note", "todo", "swatch", "image", "link", "note", "image", "swatch"];
  for (let i = 0; i < count; i++) {
    const kind = kinds[i % kinds.length];
    const base = { id: `e${i}`, x: rand() * side - side / 2, y: rand() * side - side / 2, width: 80 + rand() * 140, height: 60 + rand() * 100, rotation: 0, zIndex: i + 1 };
    switch (kind) {
      case "note": out.push({ ...base, type: "note", title: i % 3 ? "" : `Note ${i}`, content: "Some words to lay out on the note." }); break;
      case "todo": out.push({ ...base, type: "todo", items: [{ id: `i${i}a`, text: "First", completed: false }, { id: `i${i}b`, text: "Second", completed: true }] }); break;
      case "swatch": out.push({ ...base, type: "swatch", color: `#${Math.floor(rand() * 0xffffff).toString(16).padStart(6, "0")}` }); break;
      case "image": {
        const p = pictures[i % pictures.length];
        out.push({ ...base, type: "image", src: p.path, ...(p.thumbnail_path ? { thumbnailSrc: p.thumbnail_path } : {}), originalWidth: p.width, originalHeight: p.height });
        break;
      }
      default: out.push({ ...base, type: "link", linkType: "url", url: "https://example.com/", label: `Link ${i}` });
    }
  }
  return out;
}

/**
 * Stores a PNG of `width` × `height` made of four coloured quadrants (top-left,
 * top-right, bottom-left, bottom-right) through `save_image`; answers the
 * command's JSON answer.
 */
export async function saveQuadrantImage(page, width, height, colors = ["#d03020", "#20a040", "#2050d0", "#e0c020"]) {
  const answer = await page.evaluate(async ([width, height, colors]) => {
    const c = Object.assign(document.createElement("canvas"), { width, height });
    const g = c.getContext("2d");
    const quads = [[0, 0], [1, 0], [0, 1], [1, 1]];
    quads.forEach(([qx, qy], i) => {
      g.fillStyle = colors[i];
      g.fillRect((qx * width) / 2, (qy * height) / 2, width / 2, height / 2);
    });
    const blob = await new Promise((r) => c.toBlob(r, "image/png"));
    const response = await fetch("/ipc/save_image", {
      method: "POST",
      headers: { "Content-Type": "application/octet-stream", "x-image-id": crypto.randomUUID(), "x-image-format": "original", "x-background-conversion": "false" },
      body: await blob.arrayBuffer(),
    });
    return { status: response.status, text: await response.text() };
  }, [width, height, colors]);
  if (answer.status !== 200) throw new Error(`save_image failed: ${answer.text}`);
  return JSON.parse(answer.text);
}

async function call(page, name, args) {
  const answer = await invokeInPage(page, name, args);
  if (answer.status !== 200) throw new Error(`${name} failed: ${answer.text}`);
  return answer.text ? JSON.parse(answer.text) : null;
}

/** Opens the app, or reuses `options.page`; answers the page. */
export async function openAppPage(browser, core, options = {}) {
  const page = options.page ?? (await openApp(browser, core, { context: { viewport: options.viewport ?? { width: 1280, height: 800 }, deviceScaleFactor: 1 } }));
  await page.getByTestId("sidebar").waitFor();
  return page;
}

/** Creates a board with these elements and viewport through the core; answers its header. */
export async function createBoardWith(page, name, elements, viewport = { zoom: 1, panX: 0, panY: 0 }) {
  const board = await call(page, "create_board", { name });
  await call(page, "save_board", { boardData: { board, elements, viewport } });
  return board;
}

/** Opens a board from the sidebar (reloading the page so the tree lists it) and waits for its canvas. */
export async function openBoard(page, board, { reload = true } = {}) {
  if (reload) await page.reload();
  const row = page.locator(`[data-testid="board-row"]:has(button[aria-label="Select board ${board.name}"])`);
  await row.click();
  await page.waitForFunction((id) => document.querySelector('[data-testid="canvas-slot"]')?.dataset.boardId === id && window.__plixtaCanvas, board.id);
  await page.waitForFunction((id) => window.__plixtaCanvas.document.getState().board?.id === id, board.id);
}

export const canvasState = (page) =>
  page.evaluate(() => {
    const s = window.__plixtaCanvas.document.getState();
    return { elements: s.elements, selectedIds: s.selectedIds, viewport: s.viewport };
  });

/** Client point of a world point, from the canvas rectangle and the current viewport. */
export function toScreen(page, x, y) {
  return page.evaluate(([wx, wy]) => {
    const r = window.__plixtaCanvas.canvas().getBoundingClientRect();
    const v = window.__plixtaCanvas.document.getState().viewport;
    return { x: r.left + (wx - v.panX) * v.zoom + r.width / 2, y: r.top + (wy - v.panY) * v.zoom + r.height / 2 };
  }, [x, y]);
}

/** RGBA of the canvas bitmap at a world point (the canvas draws at pixel ratio 1 in these tests). */
export function pixelAtWorld(page, x, y) {
  return page.evaluate(([wx, wy]) => {
    const t = window.__plixtaCanvas;
    const canvas = t.canvas();
    const v = t.document.getState().viewport;
    const ratio = canvas.width / canvas.getBoundingClientRect().width;
    const px = Math.round(((wx - v.panX) * v.zoom + canvas.width / ratio / 2) * ratio);
    const py = Math.round(((wy - v.panY) * v.zoom + canvas.height / ratio / 2) * ratio);
    return [...canvas.getContext("2d").getImageData(px, py, 1, 1).data];
  }, [x, y]);
}
