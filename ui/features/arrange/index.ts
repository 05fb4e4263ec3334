// Arrange: align, distribute, spread, auto-arrange and shuffle the selection
// or the whole board. The board page starts the `plixta:arrange` listener
// (`listenForArrange`).
export { ARRANGE_EVENT, ARRANGE_LABELS, ARRANGE_MODES, minimumCount, parseArrangeRequest, requestArrange } from "./modes";
export type { ArrangeMode, ArrangeRequest, ArrangeScope } from "./modes";
export { applyArrange, computeArrangeMoves, isArrangeable } from "./arrangeElements";
export { arrangeRects, type ArrangeOptions, type ArrangeRect } from "./arrangeRects";
export { arrangeSeed, mulberry32 } from "./random";
export { arrangeSelection, countArrangeable, listenForArrange } from "./boardArrange";
