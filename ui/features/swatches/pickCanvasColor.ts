/**
 * The colour of the canvas pixel under a client point, in the canvas's own
 * pixel grid (scaled from the point's place in its on-screen box), as "#"
 * and six lower-case hex digits. A canvas that may not be read (tainted by a
 * foreign picture) answers null; other failures propagate.
 */
export function pickCanvasColor(canvas: HTMLCanvasElement, clientX: number, clientY: number): string | null {
  const rect = canvas.getBoundingClientRect();
  const sx = canvas.width && rect.width ? canvas.width / rect.width : 1;
  const sy = canvas.height && rect.height ? canvas.height / rect.height : 1;
  const x = Math.floor((clientX - rect.left) * sx), y = Math.floor((clientY - rect.top) * sy);
  const ctx = canvas.getContext("2d", { willReadFrequently: true });
  if (!ctx) return "#000000";
  let data: ArrayLike<number>;
  try {
    data = ctx.getImageData(x, y, 1, 1).data;
  } catch (error) {
    if (error instanceof DOMException && error.name === "SecurityError") return null;
    throw error;
  }
  if (data.length < 3) return "#000000";
  return "#" + [data[0]!, data[1]!, data[2]!].map((c) => c.toString(16).padStart(2, "0")).join("");
}
