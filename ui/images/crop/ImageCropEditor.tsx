/**
 * The modal crop editor of one image element: the picture in a frame with the
 * crop rectangle over it (CSS percentages, nothing drawn on a canvas), four
 * corner handles, the aspect-ratio controls, and Reset Crop, Cancel, Apply.
 * Apply hands the new crop and the box that keeps the visible part in place
 * to `onApply`; every other way out closes without writing.
 */
import { useEffect, useReducer, useRef, type KeyboardEvent, type PointerEvent } from "react";
import { Button } from "@/app/design/Button";
import { Dialog, DialogBody, DialogClose, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/app/design/Dialog";
import type { ImageElement } from "@/elements/schema";
import type { Picture } from "@/images/cache/picture";
import { formatCropRatioLabel, type CustomDraft } from "./aspect";
import { applyCropToElement, cropPercent, type AppliedCrop, type CropDragMode } from "./cropGeometry";
import {
  changeCustom,
  cropPixelRatio,
  customInvalid,
  editorNaturalSize,
  endDrag,
  focusCustom,
  initialCropEditorState,
  moveDrag,
  orientationOf,
  resetEditorCrop,
  selectPreset,
  startDrag,
  toggleOrientation,
  type CropEditorState,
  type NaturalSize,
} from "./editorState";
import { CropAspectControls } from "./CropAspectControls";

export const NOT_LOADED_TEXT =
  "This image has not finished loading yet, so it cannot be cropped. Close this dialog and try again once it appears on the canvas.";

export interface ImageCropEditorProps {
  element: ImageElement;
  image: Picture | null | undefined;
  onApply(elementId: string, result: AppliedCrop): void;
  onClose(): void;
}

type Action =
  | { type: "reset-to"; element: ImageElement }
  | { type: "preset"; id: string }
  | { type: "orientation" }
  | { type: "custom-focus" }
  | { type: "custom-change"; field: keyof CustomDraft; text: string }
  | { type: "reset-crop" }
  | { type: "drag-start"; mode: CropDragMode; x: number; y: number }
  | { type: "drag-move"; x: number; y: number; shiftKey: boolean; frame: { width: number; height: number } }
  | { type: "drag-end" };

function reducerFor(size: NaturalSize) {
  return (state: CropEditorState, action: Action): CropEditorState => {
    switch (action.type) {
      case "reset-to":
        return initialCropEditorState(action.element);
      case "preset":
        return selectPreset(state, size, action.id);
      case "orientation":
        return toggleOrientation(state, size);
      case "custom-focus":
        return focusCustom(state);
      case "custom-change":
        return changeCustom(state, size, action.field, action.text);
      case "reset-crop":
        return resetEditorCrop(state, size);
      case "drag-start":
        return startDrag(state, action.mode, action.x, action.y);
      case "drag-move":
        return moveDrag(state, size, action, action.frame);
      case "drag-end":
        return endDrag(state);
    }
  };
}

const isTextEntry = (target: EventTarget | null): boolean =>
  target instanceof HTMLElement && (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement || target.isContentEditable);

const pictureUrl = (image: Picture): string | null =>
  typeof (image as { src?: unknown }).src === "string" && (image as { src: string }).src !== "" ? (image as { src: string }).src : null;

/** The picture under the crop: its own address when it has one, else a copy drawn once. */
function PictureBackdrop({ image, size }: { image: Picture; size: NaturalSize }) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const url = pictureUrl(image);
  useEffect(() => {
    const canvas = canvasRef.current;
    if (url || !canvas) return;
    canvas.width = Math.max(1, Math.round(image.naturalWidth ?? size.width));
    canvas.height = Math.max(1, Math.round(image.naturalHeight ?? size.height));
    canvas.getContext("2d")?.drawImage(image, 0, 0, canvas.width, canvas.height);
  }, [image, url, size.width, size.height]);
  const fill = "pointer-events-none absolute inset-0 h-full w-full select-none";
  return url ? <img src={url} alt="" draggable={false} className={fill} /> : <canvas ref={canvasRef} className={fill} aria-hidden="true" />;
}

const CORNERS: ReadonlyArray<{ mode: Exclude<CropDragMode, "move">; label: string; place: string; cursor: string }> = [
  { mode: "nw", label: "Top left handle", place: "-left-1.5 -top-1.5", cursor: "nwse-resize" },
  { mode: "ne", label: "Top right handle", place: "-right-1.5 -top-1.5", cursor: "nesw-resize" },
  { mode: "sw", label: "Bottom left handle", place: "-bottom-1.5 -left-1.5", cursor: "nesw-resize" },
  { mode: "se", label: "Bottom right handle", place: "-bottom-1.5 -right-1.5", cursor: "nwse-resize" },
];

export function ImageCropEditor({ element, image, onApply, onClose }: ImageCropEditorProps) {
  const size = editorNaturalSize(element, image);
  const reducer = reducerFor(size);
  const [state, dispatch] = useReducer(reducer, element, initialCropEditorState);
  const frameRef = useRef<HTMLDivElement>(null);
  const loaded = image != null;

  // Another element starts afresh from its own crop.
  const shownId = useRef(element.id);
  useEffect(() => {
    if (shownId.current === element.id) return;
    shownId.current = element.id;
    dispatch({ type: "reset-to", element });
  }, [element]);

  const orientation = orientationOf(state, size);
  const apply = () => {
    if (!loaded) return;
    onApply(element.id, applyCropToElement(element, state.crop));
    onClose();
  };

  const beginDrag = (mode: CropDragMode) => (event: PointerEvent<HTMLElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.stopPropagation();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    if (isTextEntry(document.activeElement)) frameRef.current?.focus();
    dispatch({ type: "drag-start", mode, x: event.clientX, y: event.clientY });
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    if (!state.drag) return;
    const rect = frameRef.current?.getBoundingClientRect();
    if (!rect) return;
    dispatch({ type: "drag-move", x: event.clientX, y: event.clientY, shiftKey: event.shiftKey, frame: { width: rect.width, height: rect.height } });
  };
  const stopDrag = () => dispatch({ type: "drag-end" });

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.defaultPrevented) return;
    if (event.key === "Enter") {
      if (event.target instanceof HTMLButtonElement) return;
      event.preventDefault();
      if (isTextEntry(event.target)) frameRef.current?.focus();
      else apply();
      return;
    }
    const isX = event.key.toLowerCase() === "x" || event.code === "KeyX";
    if (!isX || event.repeat || event.ctrlKey || event.metaKey || event.altKey || isTextEntry(event.target)) return;
    event.preventDefault();
    dispatch({ type: "orientation" });
  };

  const { crop } = state;
  const cropBox = { left: cropPercent(crop.x), top: cropPercent(crop.y), width: cropPercent(crop.width), height: cropPercent(crop.height) };
  const frameWidth = `min(100%, calc(55vh * ${size.width / size.height}))`;
  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent
        size="large"
        data-testid="image-crop-editor"
        onKeyDown={onKeyDown}
        onOpenAutoFocus={(event) => {
          if (!frameRef.current) return;
          event.preventDefault();
          frameRef.current.focus();
        }}
      >
        <DialogHeader>
          <DialogTitle>Crop Image</DialogTitle>
          <DialogClose />
        </DialogHeader>
        <DialogBody>
          <DialogDescription className={loaded ? "sr-only" : undefined}>
            {loaded ? "Drag the rectangle or its corners to choose the part of the picture to show." : NOT_LOADED_TEXT}
          </DialogDescription>
          {loaded && (
            <div className="flex flex-col items-center gap-4">
              <CropAspectControls
                presetId={state.presetId}
                orientation={orientation}
                customDraft={state.customDraft}
                customInvalid={customInvalid(state)}
                onSelectPreset={(id) => dispatch({ type: "preset", id })}
                onToggleOrientation={() => dispatch({ type: "orientation" })}
                onCustomChange={(field, text) => dispatch({ type: "custom-change", field, text })}
                onCustomFocus={() => dispatch({ type: "custom-focus" })}
              />
              <div
                ref={frameRef}
                tabIndex={0}
                aria-label="Crop area"
                data-testid="crop-frame"
                className="relative touch-none select-none bg-surface-active outline-none focus-visible:ring-2 focus-visible:ring-ring"
                style={{ width: frameWidth, aspectRatio: `${size.width} / ${size.height}` }}
                onPointerMove={onPointerMove}
                onPointerUp={stopDrag}
                onPointerCancel={stopDrag}
                onLostPointerCapture={stopDrag}
              >
                <PictureBackdrop image={image} size={size} />
                {/* The dimmed outside is clipped to the picture; the handles are not. */}
                <div className="pointer-events-none absolute inset-0 overflow-hidden" aria-hidden="true">
                  <div className="absolute shadow-[0_0_0_9999px_rgba(0,0,0,0.5)]" style={cropBox} />
                </div>
                <div
                  data-testid="crop-rect"
                  className="absolute cursor-move border-2 border-white"
                  style={cropBox}
                  onPointerDown={beginDrag("move")}
                >
                  {CORNERS.map((c) => (
                    <div
                      key={c.mode}
                      role="presentation"
                      aria-label={c.label}
                      data-testid={`crop-handle-${c.mode}`}
                      className={`absolute h-3 w-3 border border-black/40 bg-white ${c.place}`}
                      style={{ cursor: c.cursor }}
                      onPointerDown={beginDrag(c.mode)}
                    />
                  ))}
                  {state.drag && (
                    <span
                      data-testid="crop-ratio-label"
                      className="pointer-events-none absolute left-1/2 top-1/2 -translate-x-1/2 -translate-y-1/2 rounded-sm bg-black/60 px-2 py-0.5 text-xs text-white"
                    >
                      {formatCropRatioLabel(cropPixelRatio(crop, size))}
                    </span>
                  )}
                </div>
              </div>
            </div>
          )}
        </DialogBody>
        <DialogFooter align="between">
          <Button variant="ghost" disabled={!loaded} onClick={() => dispatch({ type: "reset-crop" })}>
            Reset Crop
          </Button>
          <div className="flex gap-3">
            <Button onClick={onClose}>Cancel</Button>
            <Button variant="primary" disabled={!loaded} onClick={apply}>
              Apply
            </Button>
          </div>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
