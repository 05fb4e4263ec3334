/**
 * Formatting operations of the note editor: each takes the text and its
 * selection [start, end) and answers the new text and selection.
 */

export interface TextEdit {
  text: string;
  start: number;
  end: number;
}

export type MarkupAction = "bold" | "italic" | "heading1" | "heading2" | "heading3" | "bulletList";

const BOUNDARY = /[\s\p{P}]/u;
const outerOk = (text: string, index: number) => index < 0 || index >= text.length || BOUNDARY.test(text[index]!);

/**
 * Whether the caret stands right before the closing marker of a marked run
 * of its line: toggling there steps out of the run instead of opening an
 * empty one inside it.
 */
function closesRunAt(text: string, caret: number, marker: string): boolean {
  const n = marker.length;
  if (text.slice(caret, caret + n) !== marker || text[caret + n] === marker[0]) return false;
  const lineStart = text.lastIndexOf("\n", caret - 1) + 1;
  const opener = text.lastIndexOf(marker, caret - 1);
  return opener >= lineStart && opener + n < caret && text[opener + n] !== marker[0] && (opener === 0 || text[opener - 1] !== marker[0]);
}

export function toggleMarkers(edit: TextEdit, marker: string): TextEdit {
  const { text, start, end } = edit;
  const n = marker.length;
  const before = text.slice(start - n, start);
  const after = text.slice(end, end + n);
  if (start >= n && before === marker && after === marker && outerOk(text, start - n - 1) && outerOk(text, end + n)) {
    return { text: text.slice(0, start - n) + text.slice(start, end) + text.slice(end + n), start: start - n, end: end - n };
  }
  if (start === end && closesRunAt(text, start, marker)) return { text, start: start + n, end: end + n };
  const selected = text.slice(start, end);
  if (selected.length >= 2 * n && selected.startsWith(marker) && selected.endsWith(marker)) {
    return { text: text.slice(0, start) + selected.slice(n, selected.length - n) + text.slice(end), start, end: end - 2 * n };
  }
  return { text: text.slice(0, start) + marker + selected + marker + text.slice(end), start: start + n, end: end + n };
}

function lineAround(text: string, caret: number): { lineStart: number; line: string } {
  const lineStart = text.lastIndexOf("\n", caret - 1) + 1;
  const next = text.indexOf("\n", lineStart);
  return { lineStart, line: text.slice(lineStart, next < 0 ? text.length : next) };
}

function replacePrefix(edit: TextEdit, lineStart: number, oldLength: number, prefix: string): TextEdit {
  const { text, start, end } = edit;
  const delta = prefix.length - oldLength;
  const move = (p: number) => (p < lineStart ? p : Math.max(lineStart, p + delta));
  return { text: text.slice(0, lineStart) + prefix + text.slice(lineStart + oldLength), start: move(start), end: move(end) };
}

export function toggleHeading(edit: TextEdit, level: 1 | 2 | 3): TextEdit {
  const { lineStart, line } = lineAround(edit.text, edit.start);
  const m = /^(#{1,3})\s+/.exec(line);
  const hashes = "#".repeat(level);
  if (!m) return replacePrefix(edit, lineStart, 0, `${hashes} `);
  return replacePrefix(edit, lineStart, m[0].length, m[1]!.length === level ? "" : `${hashes} `);
}

export function toggleBullet(edit: TextEdit): TextEdit {
  const { lineStart, line } = lineAround(edit.text, edit.start);
  const m = /^[-*]\s+/.exec(line);
  return m ? replacePrefix(edit, lineStart, m[0].length, "") : replacePrefix(edit, lineStart, 0, "- ");
}

export function applyMarkup(edit: TextEdit, action: MarkupAction): TextEdit {
  switch (action) {
    case "bold":
      return toggleMarkers(edit, "**");
    case "italic":
      return toggleMarkers(edit, "*");
    case "heading1":
      return toggleHeading(edit, 1);
    case "heading2":
      return toggleHeading(edit, 2);
    case "heading3":
      return toggleHeading(edit, 3);
    case "bulletList":
      return toggleBullet(edit);
  }
}

export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

export function isMacPlatform(platform: string = typeof navigator !== "undefined" ? navigator.platform : ""): boolean {
  return platform.toUpperCase().includes("MAC");
}

/** The markup action of a key press in the note editor, or null. */
export function markupActionForKey(e: KeyLike, mac = isMacPlatform()): MarkupAction | null {
  if (!(mac ? e.metaKey : e.ctrlKey)) return null;
  const key = e.key.toLowerCase();
  if (e.shiftKey) return key === "l" ? "bulletList" : null;
  switch (key) {
    case "b":
      return "bold";
    case "i":
      return "italic";
    case "1":
      return "heading1";
    case "2":
      return "heading2";
    case "3":
      return "heading3";
    default:
      return null;
  }
}
