/**
 * Colour sets of notes and to-dos, as the canvas draws them: the palette
 * module's resolution rule (slot index, then a slot's background, then the
 * colour itself, then the fallback).
 */
export { resolveElementColors } from "@/elements/colors/resolve";
export type { ColorEntry as ElementColorSet } from "@/elements/colors/families";
