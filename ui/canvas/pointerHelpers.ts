/**
 * Small pointer helpers: the long press of touch and pen pointers, the
 * delayed click that opens an element's editor, and colour picking from the
 * drawn canvas.
 */
export interface LongPress {
  onPointerDown(e: { pointerType: string; clientX: number; clientY: number }): void;
  onPointerMove(e: { clientX: number; clientY: number }): void;
  onPointerUp(): void;
  cancel(): void;
}

export function createLongPress(options: { onLongPress: (x: number, y: number) => void; delayMs?: number; toleranceMovePx?: number }): LongPress {
  const delay = options.delayMs ?? 500, tolerance = options.toleranceMovePx ?? 8;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let start = { x: 0, y: 0 };
  const cancel = () => {
    if (timer) clearTimeout(timer);
    timer = null;
  };
  return {
    onPointerDown(e) {
      cancel();
      if (e.pointerType === "mouse" || e.pointerType === "") return;
      start = { x: e.clientX, y: e.clientY };
      timer = setTimeout(() => {
        timer = null;
        options.onLongPress(start.x, start.y);
      }, delay);
    },
    onPointerMove(e) {
      if (timer && (e.clientX - start.x) ** 2 + (e.clientY - start.y) ** 2 > tolerance * tolerance) cancel();
    },
    onPointerUp: cancel,
    cancel,
  };
}

export interface ClickToEdit {
  handlePointerDownForEdit(id: string): void;
  cancelClickToEdit(): void;
}

/** A press on the only selected element opens its editor after 300 ms unless cancelled. */
export function createClickToEdit(onEdit: (id: string) => void, delayMs = 300): ClickToEdit {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const cancel = () => {
    if (timer) clearTimeout(timer);
    timer = null;
  };
  return {
    handlePointerDownForEdit(id) {
      cancel();
      timer = setTimeout(() => {
        timer = null;
        onEdit(id);
      }, delayMs);
    },
    cancelClickToEdit: cancel,
  };
}

/** The colour under a client point as "#rrggbb", or null when the canvas is tainted. */
export function pickCanvasColor(canvas: HTMLCanvasElement, clientX: number, clientY: number): string | null {
  const rect = canvas.getBoundingClientRect();
  const sx = rect.width && canvas.width ? canvas.width / rect.width : 1;
  const sy = rect.height && canvas.height ? canvas.height / rect.height : 1;
  const ctx = canvas.getContext("2d");
  if (!ctx) return "#000000";
  let data: Uint8ClampedArray;
  try {
    data = ctx.getImageData(Math.floor((clientX - rect.left) * sx), Math.floor((clientY - rect.top) * sy), 1, 1).data;
  } catch (error) {
    if (error instanceof DOMException && error.name === "SecurityError") return null;
    throw error;
  }
  if (data.length < 3) return "#000000";
  return "#" + [data[0]!, data[1]!, data[2]!].map((v) => v.toString(16).padStart(2, "0")).join("");
}
