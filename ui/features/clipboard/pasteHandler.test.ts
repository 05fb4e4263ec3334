import { afterEach, describe, expect, it, vi } from "vitest";
import { ElementValidationError, type CanvasElement } from "@/elements/schema";
import type { ClipboardImage } from "@/app/platform/adapters/types";
import { installPasteHandler, PASTE_MESSAGES, type PasteHandlerDeps } from "./pasteHandler";

interface PasteContent {
  files?: File[];
  html?: string;
  text?: string;
}

function pasteEvent({ files = [], html, text }: PasteContent): Event {
  const event = new Event("paste", { bubbles: true, cancelable: true });
  const strings = [...(html !== undefined ? ["text/html"] : []), ...(text !== undefined ? ["text/plain"] : [])];
  const items = [
    ...files.map((file) => ({ kind: "file", type: file.type, getAsFile: () => file })),
    ...strings.map((type) => ({ kind: "string", type, getAsFile: () => null })),
  ];
  const getData = (type: string) => (type === "text/html" ? (html ?? "") : type === "text/plain" ? (text ?? "") : "");
  Object.defineProperty(event, "clipboardData", { value: { items, getData } });
  return event;
}

const settle = async () => {
  for (let i = 0; i < 3; i++) await new Promise((resolve) => setTimeout(resolve, 0));
};

let removers: Array<() => void> = [];
afterEach(() => {
  removers.forEach((remove) => remove());
  removers = [];
  document.body.innerHTML = "";
});

function setup(overrides: Partial<PasteHandlerDeps> = {}) {
  const added: CanvasElement[] = [];
  const toasts: Array<[string, string]> = [];
  let clock = 10_000;
  let n = 0;
  const deps: PasteHandlerDeps = {
    clipboard: () => ({ readImage: async () => null }),
    importImageFiles: vi.fn(async () => undefined),
    sanitizeSvg: async (file) => new Blob([await file.text()], { type: "image/svg+xml" }),
    validateImageUrl: (url) => (url.startsWith("https://") ? { valid: true } : { valid: false, message: "Only HTTPS URLs are allowed" }),
    fetchImage: vi.fn(async () => new Blob([new Uint8Array([9])], { type: "image/jpeg" })),
    toPng: async () => new File([new Uint8Array([1])], "pasted-image.png", { type: "image/png" }),
    getViewCentre: () => ({ x: 300, y: 200 }),
    isReadOnly: () => false,
    getElements: () => added,
    addElement: (element) => void added.push(element),
    generateId: () => `id-${++n}`,
    notifyError: (title, message) => void toasts.push([title, message]),
    log: { warn: vi.fn(), error: vi.fn() },
    now: () => clock,
    ...overrides,
  };
  removers.push(installPasteHandler(document, deps));
  const paste = async (content: PasteContent, target: EventTarget = document.body) => {
    const event = pasteEvent(content);
    target.dispatchEvent(event);
    const cancelledAtOnce = event.defaultPrevented;
    await settle();
    return { event, cancelledAtOnce };
  };
  const press = (type: string, button: number, buttons = 0) => {
    const event = new MouseEvent(type, { bubbles: true, cancelable: true, button, buttons });
    document.body.dispatchEvent(event);
    return event;
  };
  return { deps, added, toasts, paste, press, tick: (ms: number) => (clock += ms) };
}

const svg = () => new File(["<svg xmlns='http://www.w3.org/2000/svg'/>"], "drawing.svg", { type: "image/svg+xml" });
const png = () => new File([new Uint8Array([1, 2])], "image.png", { type: "image/png" });
const importedNames = (deps: PasteHandlerDeps) =>
  vi.mocked(deps.importImageFiles).mock.calls.map(([files, options]) => [files.map((f) => f.name), options?.position]);

describe("paste handler", () => {
  it("turns pasted text into an element at the view centre", async () => {
    const t = setup();
    await t.paste({ text: "Title\n\nBody" });
    expect(t.added).toMatchObject([{ type: "note", title: "Title", content: "Body", x: 300, y: 200 }]);
  });

  it.each([
    ["a text area", () => document.createElement("textarea")],
    ["a text input", () => document.createElement("input")],
    [
      "an editable element",
      () => {
        const div = document.createElement("div");
        div.contentEditable = "true";
        Object.defineProperty(div, "isContentEditable", { value: true });
        return div;
      },
    ],
  ])("leaves a paste into %s to the field", async (_name, make) => {
    const t = setup();
    const field = make();
    document.body.append(field);
    const { event } = await t.paste({ text: "hello", files: [png()] }, field);
    expect(event.defaultPrevented).toBe(false);
    expect(t.added).toEqual([]);
    expect(t.deps.importImageFiles).not.toHaveBeenCalled();
  });

  it("swallows pastes while the middle button is down and within 500 ms of its press, and cancels the press", async () => {
    const t = setup();
    expect(t.press("mousedown", 1).defaultPrevented).toBe(true);
    t.tick(2000);
    expect((await t.paste({ text: "held" })).event.defaultPrevented).toBe(true);
    t.press("mouseup", 1);
    t.tick(499);
    await t.paste({ text: "just after a long middle drag" });
    t.tick(2000);
    t.press("mousedown", 1);
    t.press("mouseup", 1);
    t.tick(499);
    await t.paste({ text: "too soon" });
    expect(t.added).toEqual([]);
    t.tick(1);
    await t.paste({ text: "later" });
    expect(t.added).toMatchObject([{ content: "later" }]);
    expect(t.press("mousedown", 0).defaultPrevented).toBe(false);
  });

  it("stops counting the middle button as held once a later press shows it released", async () => {
    const t = setup();
    t.press("mousedown", 1);
    t.tick(2000);
    t.press("mousedown", 0, 1);
    await t.paste({ text: "after a release outside the window" });
    expect(t.added).toHaveLength(1);
  });

  it("swallows pastes while the canvas is panned", async () => {
    const t = setup({ isPanning: () => true });
    await t.paste({ text: "x" });
    expect(t.added).toEqual([]);
  });

  it("imports pasted image files together at the view centre, sanitising SVGs first, and cancels the paste at once", async () => {
    const t = setup();
    const { cancelledAtOnce } = await t.paste({ files: [png(), svg()], text: "ignored" });
    expect(cancelledAtOnce).toBe(true);
    expect(importedNames(t.deps)).toEqual([[["pasted-image.png", "pasted-image.svg"], { x: 300, y: 200 }]]);
    expect(t.added).toEqual([]);
  });

  it.each([
    ["its own text", new Error("Too large to sanitize"), "Too large to sanitize"],
    ["the fallback text", new Error(""), PASTE_MESSAGES.svgUnsafe],
  ])("reports an SVG that cannot be sanitised with %s and imports the rest", async (_name, error, message) => {
    const t = setup({ sanitizeSvg: async () => Promise.reject(error) });
    await t.paste({ files: [svg(), png()] });
    expect(t.toasts).toEqual([[PASTE_MESSAGES.failedTitle, message]]);
    expect(importedNames(t.deps)).toEqual([[["pasted-image.png"], { x: 300, y: 200 }]]);
  });

  it("reports an import that fails", async () => {
    const t = setup({ importImageFiles: async () => Promise.reject(new Error("disk full")) });
    await t.paste({ files: [png()] });
    expect(t.toasts).toEqual([[PASTE_MESSAGES.failedTitle, PASTE_MESSAGES.imageFailed]]);
  });

  it("imports a base64 image of pasted HTML and reports one that does not decode", async () => {
    const t = setup();
    await t.paste({ html: `<p>x</p><img src="data:image/png;base64,AQID">`, text: "x" });
    const [[files]] = vi.mocked(t.deps.importImageFiles).mock.calls as [[File[]]];
    expect(files[0]!.name).toBe("pasted-image.png");
    expect([...new Uint8Array(await files[0]!.arrayBuffer())]).toEqual([1, 2, 3]);
    await t.paste({ html: `<img src="data:image/png;base64,@@@">` });
    expect(t.toasts).toEqual([[PASTE_MESSAGES.failedTitle, PASTE_MESSAGES.imageFailed]]);
    expect(t.added).toEqual([]);
  });

  it("refuses an image address of pasted HTML that the import's rule refuses, naming only its origin in the log", async () => {
    const t = setup();
    await t.paste({ html: `<img src="http://10.0.0.1/secret.png?token=abc">`, text: "alt" });
    expect(t.toasts).toEqual([[PASTE_MESSAGES.invalidUrlTitle, PASTE_MESSAGES.invalidUrl]]);
    expect(t.deps.log.warn).toHaveBeenCalledWith("[ClipboardPaste] URL validation failed", { origin: "http://10.0.0.1", reason: "Only HTTPS URLs are allowed" });
    expect(t.deps.fetchImage).not.toHaveBeenCalled();
    expect(t.added).toEqual([]);
  });

  it("fetches an accepted image address and imports it, and reports a failed fetch", async () => {
    const t = setup();
    await t.paste({ html: `<img src="https://images.example.org/a.jpg">` });
    expect(t.deps.fetchImage).toHaveBeenCalledWith("https://images.example.org/a.jpg");
    expect(importedNames(t.deps)).toEqual([[["pasted-image.jpg"], { x: 300, y: 200 }]]);
    vi.mocked(t.deps.fetchImage!).mockRejectedValueOnce(new Error("CORS"));
    await t.paste({ html: `<img src="https://images.example.org/b.jpg">` });
    expect(t.toasts).toEqual([[PASTE_MESSAGES.failedTitle, PASTE_MESSAGES.fetchFailed]]);
  });

  it("goes on with the text when pasted HTML holds no image it takes", async () => {
    const t = setup();
    await t.paste({ html: `<b>bold</b><img src="blob:abc">`, text: "bold" });
    expect(t.added).toMatchObject([{ type: "note", content: "bold" }]);
  });

  it("imports an image on the system clipboard before looking at the text", async () => {
    const image: ClipboardImage = { rgbaData: new Uint8Array(4), width: 1, height: 1 };
    const t = setup({ clipboard: () => ({ readImage: async () => image }) });
    await t.paste({ text: "caption" });
    expect(importedNames(t.deps)).toEqual([[["pasted-image.png"], { x: 300, y: 200 }]]);
    expect(t.added).toEqual([]);
  });

  it("goes on with the text when reading the system clipboard fails", async () => {
    const t = setup({ clipboard: () => ({ readImage: async () => Promise.reject(new Error("no image")) }) });
    await t.paste({ text: "#ABC" });
    expect(t.added).toMatchObject([{ type: "swatch", color: "#aabbcc" }]);
  });

  it.each([
    ["blank text", "  \n ", false],
    ["text on a read-only board", "hello", true],
  ])("adds nothing for %s", async (_name, text, readOnly) => {
    const t = setup({ isReadOnly: () => readOnly });
    await t.paste({ text });
    expect(t.added).toEqual([]);
  });

  it.each([
    ["a note's content", "a <b> c"],
    ["a note's title", "Less > more\n\nbody"],
    ["a to-do item", "- [ ] open\n- [x] a<b"],
  ])("refuses text the core would not save in %s, so the board stays savable", async (_name, text) => {
    const t = setup();
    await t.paste({ text });
    expect(t.added).toEqual([]);
    expect(t.toasts).toEqual([[PASTE_MESSAGES.failedTitle, PASTE_MESSAGES.notStorable]]);
  });

  it.each([
    ["the element check", new ElementValidationError("bad"), PASTE_MESSAGES.notStorable],
    ["anything else", new Error("boom"), PASTE_MESSAGES.textFailed],
  ])("reports text refused by %s", async (_name, error, message) => {
    const t = setup({
      addElement: () => {
        throw error;
      },
    });
    await t.paste({ text: "hello" });
    expect(t.toasts).toEqual([[PASTE_MESSAGES.failedTitle, message]]);
    expect(t.deps.log.error).toHaveBeenCalledWith("[ClipboardPaste] Failed to create element from pasted text", error);
  });
});
