// The rich text of version 2 notes (an HTML document) as plain text: the
// body's text between tags, line feeds for paragraph and line breaks, the
// common entities decoded. Every search for a closing marker that fails is
// remembered, so a text whose tags never close is walked once, not once per
// tag.

const HAS_MARKUP = /<[A-Za-z!/]/;
const LINE_BREAKS = /\r?\n/g;
const TAG_NAME = /^\/?([A-Za-z][A-Za-z0-9]*)/;
const EMPTY_PARAGRAPH_TYPE = /-qt-paragraph-type:\s*empty/i;
const SKIPPED_ELEMENTS = new Set(["style", "script", "head"]);
const BREAK_AFTER_CLOSING = new Set(["p", "li", "h1", "h2", "h3", "h4", "h5", "h6", "div", "tr", "pre", "blockquote"]);
const ENTITY = /&(#[xX][0-9A-Fa-f]+|#[0-9]+|[A-Za-z][A-Za-z0-9]*);/g;
const NAMED_ENTITIES: Record<string, string> = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'", nbsp: "\u00a0" };

/** Case-insensitive searches in one text, each marker that is missing from some position on never searched again. */
class Finder {
  private readonly missingFrom = new Map<string, number>();

  constructor(private readonly text: string) {}

  /** The position of `marker` (lower-case ASCII) at or after `from`, or -1. */
  find(marker: string, from: number): number {
    const missing = this.missingFrom.get(marker);
    if (missing !== undefined && from >= missing) return -1;
    const at = this.search(marker, from);
    if (at < 0) this.missingFrom.set(marker, Math.min(from, missing ?? from));
    return at;
  }

  private search(marker: string, from: number): number {
    const text = this.text;
    const first = marker.charCodeAt(0);
    for (let i = from; i + marker.length <= text.length; i++) {
      if (lowerAscii(text.charCodeAt(i)) !== first) continue;
      let k = 1;
      while (k < marker.length && lowerAscii(text.charCodeAt(i + k)) === marker.charCodeAt(k)) k++;
      if (k === marker.length) return i;
    }
    return -1;
  }
}

function lowerAscii(code: number): number {
  return code >= 65 && code <= 90 ? code + 32 : code;
}

/** The part of the document inside <body>, or the whole text without a body tag. */
function bodyOf(text: string): string {
  const open = /<body/i.exec(text);
  if (!open) return text;
  const close = text.indexOf(">", open.index);
  if (close < 0) return text;
  const start = close + 1;
  const end = text.replace(/[A-Z]+/g, (upper) => upper.toLowerCase()).lastIndexOf("</body>");
  return text.slice(start, end >= start ? end : text.length);
}

/** The position just after the closing tag `</name ... >` at or after `from`, or -1. */
function afterClosing(finder: Finder, text: string, name: string, from: number): number {
  const at = finder.find(`</${name}`, from);
  if (at < 0) return -1;
  const end = text.indexOf(">", at);
  return end < 0 ? -1 : end + 1;
}

function walk(text: string): string {
  const finder = new Finder(text);
  const out: string[] = [];
  let i = 0;
  while (i < text.length) {
    const lt = text.indexOf("<", i);
    if (lt < 0) {
      out.push(text.slice(i));
      break;
    }
    out.push(text.slice(i, lt));
    if (text.startsWith("<!--", lt)) {
      const end = finder.find("-->", lt + 4);
      i = end < 0 ? text.length : end + 3;
      continue;
    }
    const gt = text.indexOf(">", lt);
    if (gt < 0) {
      out.push(text.slice(lt));
      break;
    }
    const tag = text.slice(lt + 1, gt);
    i = gt + 1;
    const name = TAG_NAME.exec(tag)?.[1]?.toLowerCase();
    if (name === undefined) continue;
    const closing = tag.startsWith("/");
    if (!closing && SKIPPED_ELEMENTS.has(name)) {
      const after = afterClosing(finder, text, name, i);
      if (after >= 0) i = after;
    } else if (!closing && name === "p" && EMPTY_PARAGRAPH_TYPE.test(tag)) {
      const after = afterClosing(finder, text, "p", i);
      if (after >= 0) i = after;
      out.push("\n");
    } else if ((!closing && name === "br") || (closing && BREAK_AFTER_CLOSING.has(name))) {
      out.push("\n");
    }
  }
  return out.join("");
}

function decodeEntities(text: string): string {
  return text.replace(ENTITY, (whole, body: string) => {
    if (body.startsWith("#")) {
      const code = body[1] === "x" || body[1] === "X" ? parseInt(body.slice(2), 16) : parseInt(body.slice(1), 10);
      const valid = code >= 1 && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff);
      return valid ? String.fromCodePoint(code) : whole;
    }
    return NAMED_ENTITIES[body.toLowerCase()] ?? whole;
  });
}

export function richTextToPlainText(text: string): string {
  if (!HAS_MARKUP.test(text)) return text;
  const walked = walk(bodyOf(text).replace(LINE_BREAKS, ""));
  return decodeEntities(walked.endsWith("\n") ? walked.slice(0, -1) : walked);
}

/** The body of a note's rich text, where its text colour is declared. */
export function richTextBody(text: string): string {
  return bodyOf(text);
}
