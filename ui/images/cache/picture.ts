/** A decoded picture as the caches hold it and the canvas draws it. */
export type { DrawableImage as Picture } from "@/canvas/render/context";
