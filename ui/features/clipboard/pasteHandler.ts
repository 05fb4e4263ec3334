/**
 * Pastes from other applications while the board page is shown: image
 * files, an image inside pasted HTML, an image on the system clipboard, and
 * finally plain text, which becomes a link, swatch, to-do list or note.
 *
 * Middle-button presses never paste (on Linux they paste the primary
 * selection): such presses are cancelled, and a paste that arrives while the
 * middle button is down or within 500 ms of its press or release is
 * swallowed before any other listener sees it.
 *
 * A paste into a text field (an editor, a dialog) is left to the field.
 */
import type { ClipboardAdapter, ClipboardImage } from "@/app/platform/adapters/types";
import type { CanvasElement } from "@/elements/schema";
import { ElementValidationError } from "@/elements/schema";
import { elementFromPastedText } from "@/elements/paste";
import { refusedElementText } from "@/features/editors/textRules";
import { dropEventHandlerAttributes } from "@/images/import/eventHandlerAttributes";
import { isUsableClipboardImage, rgbaToPngFile, type ImportImageFiles } from "./systemImage";

export const MIDDLE_BUTTON_PASTE_GUARD_MS = 500;
const MIDDLE_BUTTON = 1;
const MIDDLE_BUTTON_MASK = 4;

export const PASTE_MESSAGES = {
  failedTitle: "Paste Failed",
  svgUnsafe: "This SVG could not be sanitized safely and was not pasted.",
  imageFailed: "Failed to paste image from clipboard. Please try again.",
  invalidUrlTitle: "Invalid URL",
  invalidUrl: "The image URL is not allowed. Only HTTPS URLs from public servers are supported.",
  fetchFailed: "Failed to fetch image from URL. Please try again.",
  notStorable: "This content is not something the board can store, so it was not added.",
  textFailed: "Failed to paste text from clipboard. Please try again.",
} as const;

export type UrlCheck = { valid: true } | { valid: false; message: string };

export interface PasteHandlerDeps {
  clipboard(): Pick<ClipboardAdapter, "readImage">;
  importImageFiles: ImportImageFiles;
  sanitizeSvg(file: Blob): Promise<Blob>;
  validateImageUrl(url: string): UrlCheck;
  fetchImage?(url: string): Promise<Blob>;
  toPng?(image: ClipboardImage): Promise<File>;
  getViewCentre(): { x: number; y: number };
  isReadOnly(): boolean;
  getElements(): readonly CanvasElement[];
  addElement(element: CanvasElement): void;
  generateId(): string;
  /** The canvas is being panned by a gesture other than the middle button. */
  isPanning?(): boolean;
  notifyError(title: string, message: string): void;
  log: { warn(message: string, data?: unknown): void; error(message: string, data?: unknown): void };
  now?(): number;
}

const EXTENSIONS: Readonly<Record<string, string>> = {
  "image/png": "png",
  "image/jpeg": "jpg",
  "image/gif": "gif",
  "image/webp": "webp",
  "image/bmp": "bmp",
  "image/svg+xml": "svg",
};

/** A pasted picture named by its type, so the import recognises it. */
export function namedImageFile(blob: Blob, type = blob.type): File {
  const ext = EXTENSIONS[type.toLowerCase()] ?? (type.split("/")[1] || "png");
  return new File([blob], `pasted-image.${ext}`, { type });
}

function isEditableTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  if (target instanceof HTMLTextAreaElement) return !target.readOnly && !target.disabled;
  if (target instanceof HTMLInputElement) {
    const textual = ["text", "search", "url", "tel", "email", "password", "number"];
    return textual.includes(target.type) && !target.readOnly && !target.disabled;
  }
  return false;
}

const DATA_IMAGE = /^data:(image\/[a-z0-9.+-]+);base64,(.*)$/is;

function decodeDataImage(src: string): File | null {
  const match = DATA_IMAGE.exec(src);
  if (!match) return null;
  const binary = atob(match[2]!.replace(/\s+/g, ""));
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  return namedImageFile(new Blob([bytes], { type: match[1]! }), match[1]!);
}

function originOf(url: string): string {
  try {
    return new URL(url).origin;
  } catch {
    return "[invalid URL]";
  }
}

async function fetchWithCors(url: string): Promise<Blob> {
  const response = await fetch(url, { mode: "cors" });
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  return response.blob();
}

/** Installs the listeners on `doc`; answers the function that removes them. */
export function installPasteHandler(doc: Document, deps: PasteHandlerDeps): () => void {
  const now = deps.now ?? (() => Date.now());
  const fetchImage = deps.fetchImage ?? fetchWithCors;
  const toPng = deps.toPng ?? rgbaToPngFile;
  let middleDown = false;
  let lastMiddleButton = Number.NEGATIVE_INFINITY;

  const centre = () => deps.getViewCentre();
  const importAt = async (files: File[], position: { x: number; y: number }, failure: string) => {
    try {
      await deps.importImageFiles(files, { position });
    } catch {
      deps.notifyError(PASTE_MESSAGES.failedTitle, failure);
    }
  };

  function onMiddlePress(event: MouseEvent) {
    if (event.button !== MIDDLE_BUTTON) {
      // A release outside the window is never seen; any later press tells the truth.
      middleDown = (event.buttons & MIDDLE_BUTTON_MASK) !== 0;
      return;
    }
    if (event.type === "pointerdown" || event.type === "mousedown") middleDown = true;
    // The release counts too: the primary-selection paste of a long middle drag comes with it.
    lastMiddleButton = now();
    if (event.type !== "pointerdown") event.preventDefault();
  }
  function onMiddleRelease(event: MouseEvent) {
    if (event.button === MIDDLE_BUTTON) middleDown = false;
  }

  function swallowGuardedPaste(event: ClipboardEvent) {
    const guarded = middleDown || deps.isPanning?.() === true || now() - lastMiddleButton < MIDDLE_BUTTON_PASTE_GUARD_MS;
    if (!guarded) return;
    event.preventDefault();
    event.stopImmediatePropagation();
  }

  async function pasteImageItems(files: File[]) {
    const images: File[] = [];
    const failures: string[] = [];
    for (const file of files) {
      if (file.type.toLowerCase() !== "image/svg+xml") {
        images.push(namedImageFile(file));
        continue;
      }
      try {
        images.push(namedImageFile(await deps.sanitizeSvg(file), "image/svg+xml"));
      } catch (error) {
        failures.push(error instanceof Error && error.message ? error.message : PASTE_MESSAGES.svgUnsafe);
      }
    }
    for (const failure of failures) deps.notifyError(PASTE_MESSAGES.failedTitle, failure);
    if (images.length > 0) await importAt(images, centre(), PASTE_MESSAGES.imageFailed);
  }

  async function pasteImageAddress(src: string) {
    const check = deps.validateImageUrl(src);
    if (!check.valid) {
      deps.notifyError(PASTE_MESSAGES.invalidUrlTitle, PASTE_MESSAGES.invalidUrl);
      deps.log.warn("[ClipboardPaste] URL validation failed", { origin: originOf(src), reason: check.message });
      return;
    }
    let file: File;
    try {
      const blob = await fetchImage(src);
      file = namedImageFile(blob);
    } catch {
      deps.notifyError(PASTE_MESSAGES.failedTitle, PASTE_MESSAGES.fetchFailed);
      return;
    }
    await importAt([file], centre(), PASTE_MESSAGES.fetchFailed);
  }

  /** The first image of pasted HTML when it is one the handler takes; "stop" when the HTML cannot be read. */
  function htmlImage(html: string): { kind: "data" | "address"; src: string } | null | "stop" {
    let parsed: globalThis.Document;
    try {
      // Handlers are dropped first: the parser would report each to the security policy.
      parsed = new DOMParser().parseFromString(dropEventHandlerAttributes(html), "text/html");
    } catch {
      return "stop";
    }
    const src = parsed.querySelector("img")?.getAttribute("src")?.trim() ?? "";
    if (DATA_IMAGE.test(src)) return { kind: "data", src };
    if (/^https?:\/\//i.test(src)) return { kind: "address", src };
    return null;
  }

  async function pasteDataImage(src: string) {
    let file: File | null = null;
    try {
      file = decodeDataImage(src);
    } catch {
      // Not valid base64: reported below.
    }
    if (file) await importAt([file], centre(), PASTE_MESSAGES.imageFailed);
    else deps.notifyError(PASTE_MESSAGES.failedTitle, PASTE_MESSAGES.imageFailed);
  }

  async function pasteSystemImageOrText(event: ClipboardEvent, text: string) {
    try {
      const image = await deps.clipboard().readImage();
      if (isUsableClipboardImage(image)) {
        event.preventDefault();
        const file = await toPng(image);
        await importAt([file], centre(), PASTE_MESSAGES.imageFailed);
        return;
      }
    } catch {
      // No usable image: go on with the text.
    }
    if (text.trim() === "") return;
    event.preventDefault();
    if (deps.isReadOnly()) return;
    try {
      const { x, y } = centre();
      const element = elementFromPastedText({ text, x, y, elements: deps.getElements(), generateId: deps.generateId });
      // Text the core would refuse on save would leave a board that cannot be saved.
      const refusal = refusedElementText(element);
      if (refusal) throw new ElementValidationError(refusal);
      deps.addElement(element);
    } catch (error) {
      deps.notifyError(PASTE_MESSAGES.failedTitle, error instanceof ElementValidationError ? PASTE_MESSAGES.notStorable : PASTE_MESSAGES.textFailed);
      deps.log.error("[ClipboardPaste] Failed to create element from pasted text", error);
    }
  }

  function onPaste(event: ClipboardEvent) {
    if (event.defaultPrevented || isEditableTarget(event.target)) return;
    // The clipboard data is readable only while the event is dispatched.
    const data = event.clipboardData;
    const items = data ? Array.from(data.items) : [];
    const files = items
      .filter((item) => item.kind === "file" && item.type.toLowerCase().startsWith("image/"))
      .map((item) => item.getAsFile())
      .filter((file): file is File => file !== null);
    if (files.length > 0) {
      event.preventDefault();
      void pasteImageItems(files);
      return;
    }
    const html = items.some((item) => item.type === "text/html") ? (data?.getData("text/html") ?? "") : "";
    const text = data?.getData("text/plain") ?? "";
    if (html !== "") {
      const found = htmlImage(html);
      if (found === "stop") return;
      if (found?.kind === "data") {
        event.preventDefault();
        void pasteDataImage(found.src);
        return;
      }
      if (found?.kind === "address") {
        event.preventDefault();
        void pasteImageAddress(found.src);
        return;
      }
    }
    void pasteSystemImageOrText(event, text);
  }

  const pressEvents = ["pointerdown", "mousedown", "mouseup", "auxclick"] as const;
  const releaseEvents = ["pointerup", "pointercancel", "mouseup"] as const;
  for (const type of pressEvents) doc.addEventListener(type, onMiddlePress, true);
  for (const type of releaseEvents) doc.addEventListener(type, onMiddleRelease, true);
  const view = doc.defaultView;
  const onBlur = () => {
    middleDown = false;
  };
  view?.addEventListener("paste", swallowGuardedPaste, true);
  view?.addEventListener("blur", onBlur);
  doc.addEventListener("paste", onPaste);
  return () => {
    for (const type of pressEvents) doc.removeEventListener(type, onMiddlePress, true);
    for (const type of releaseEvents) doc.removeEventListener(type, onMiddleRelease, true);
    view?.removeEventListener("paste", swallowGuardedPaste, true);
    view?.removeEventListener("blur", onBlur);
    doc.removeEventListener("paste", onPaste);
  };
}
