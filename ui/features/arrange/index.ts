// Arrange: align, distribute, spread, auto-arrange and shuffle the selection
// or the whole board. Loading this module installs the `plixta:arrange`
// listener on the document.
export { ARRANGE_EVENT, ARRANGE_LABELS, ARRANGE_MODES, minimumCount, parseArrangeRequest, requestArrange } from "./modes";
export type { ArrangeMode, ArrangeRequest, ArrangeScope } from "./modes";
export { applyArrange, computeArrangeMoves, isArrangeable } from "./arrangeElements";
export { arrangeRects, type ArrangeOptions, type ArrangeRect } from "./arrangeRects";
export { arrangeSeed, mulberry32 } from "./random";
export { arrangeSelection, countArrangeable } from "./boardArrange";
