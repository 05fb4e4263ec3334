/** Stacking order of the selection; z-indexes are read before the operation. */
import type { BoardDocument, ElementPatch } from "@/elements/document";
import type { CanvasElement } from "@/elements/schema";

export interface ZIndexCallbacks {
  bringToFront(): void;
  sendToBack(): void;
  bringForward(): void;
  sendBackward(): void;
}

export function createZIndexCallbacks(doc: BoardDocument): ZIndexCallbacks {
  const selection = () => {
    const { elements, selectedIds } = doc.getState();
    const byId = new Map(elements.map((el) => [el.id, el]));
    const selected = selectedIds.map((id) => byId.get(id)).filter((el): el is CanvasElement => !!el);
    return { elements, selected };
  };
  const assign = (selected: CanvasElement[], start: number) => {
    const patches = new Map<string, ElementPatch>();
    selected.forEach((el, i) => patches.set(el.id, { zIndex: start + i }));
    doc.updateElements(patches);
  };
  const swapStep = (direction: 1 | -1) => {
    const { elements, selected } = selection();
    if (selected.length === 0) return;
    const selectedIds = new Set(selected.map((el) => el.id));
    const z = new Map(elements.map((el) => [el.id, el.zIndex]));
    const order = [...selected].sort((a, b) => direction * (z.get(b.id)! - z.get(a.id)!));
    for (const el of order) {
      const mine = z.get(el.id)!;
      let partner: string | null = null;
      for (const other of elements) {
        if (selectedIds.has(other.id)) continue;
        const theirs = z.get(other.id)!;
        if (direction * (theirs - mine) <= 0) continue;
        if (partner === null || direction * (theirs - z.get(partner)!) < 0) partner = other.id;
      }
      if (partner !== null) {
        const theirs = z.get(partner)!;
        z.set(partner, mine);
        z.set(el.id, theirs);
      }
    }
    const patches = new Map<string, ElementPatch>();
    for (const el of elements) if (z.get(el.id) !== el.zIndex) patches.set(el.id, { zIndex: z.get(el.id)! });
    doc.updateElements(patches);
  };
  return {
    bringToFront() {
      const { elements, selected } = selection();
      if (selected.length === 0) return;
      assign(selected, Math.max(0, ...elements.map((el) => el.zIndex)) + 1);
    },
    sendToBack() {
      const { elements, selected } = selection();
      if (selected.length === 0) return;
      assign(selected, Math.min(...elements.map((el) => el.zIndex)) - selected.length);
    },
    bringForward: () => swapStep(1),
    sendBackward: () => swapStep(-1),
  };
}
