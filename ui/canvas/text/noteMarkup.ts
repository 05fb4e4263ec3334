/**
 * The small markup of note content: headings ("#" to "###"), bullet items
 * ("-" or "*") and inline bold / italic runs. Parsing is total: any text
 * gives tokens, and markup never nests.
 */

export interface StyledRun {
  text: string;
  bold: boolean;
  italic: boolean;
}

export type NoteToken =
  | { kind: "heading"; level: 1 | 2 | 3; text: string }
  | { kind: "bullet"; text: string; runs: StyledRun[] }
  | { kind: "text"; runs: StyledRun[] }
  | { kind: "break" };

/** Content beyond this many characters is neither parsed nor drawn. */
export const NOTE_PARSE_LIMIT = 10_000;
const MAX_INLINE_MATCHES = 1_000;

const HEADING = /^(#{1,3})\s+(.*)$/s;
const BULLET = /^[-*]\s+(.*)$/s;

// Order matters: at the same position the earlier pattern wins.
const INLINE_PATTERNS: ReadonlyArray<{ re: RegExp; bold: boolean; italic: boolean }> = [
  { re: /\*\*\*([^*]+)\*\*\*/, bold: true, italic: true },
  { re: /___([^_]+)___/, bold: true, italic: true },
  { re: /\*\*([^*]+)\*\*/, bold: true, italic: false },
  { re: /__([^_]+)__/, bold: true, italic: false },
  { re: /\*([^*]+)\*/, bold: false, italic: true },
  { re: /_([^_]+)_/, bold: false, italic: true },
];

const plain = (text: string): StyledRun => ({ text, bold: false, italic: false });

/** One line's styled runs; text outside any markup becomes plain runs. */
export function parseInlineMarkup(line: string): StyledRun[] {
  const runs: StyledRun[] = [];
  let rest = line;
  for (let i = 0; i < MAX_INLINE_MATCHES && rest !== ""; i += 1) {
    let best: { index: number; length: number; inner: string; bold: boolean; italic: boolean } | null = null;
    for (const p of INLINE_PATTERNS) {
      const m = p.re.exec(rest);
      if (m && (best === null || m.index < best.index)) {
        best = { index: m.index, length: m[0].length, inner: m[1]!, bold: p.bold, italic: p.italic };
      }
    }
    if (!best) break;
    if (best.index > 0) runs.push(plain(rest.slice(0, best.index)));
    runs.push({ text: best.inner, bold: best.bold, italic: best.italic });
    rest = rest.slice(best.index + best.length);
  }
  if (rest !== "") runs.push(plain(rest));
  return runs;
}

export function normalizeLineBreaks(text: string): string {
  return text.replace(/\r\n?/g, "\n");
}

/** Tokens of a note's content (its first 10,000 characters). */
export function parseNoteContent(content: string): NoteToken[] {
  const text = normalizeLineBreaks(content.slice(0, NOTE_PARSE_LIMIT));
  const tokens: NoteToken[] = [];
  text.split("\n").forEach((line, i) => {
    if (i > 0) tokens.push({ kind: "break" });
    const heading = HEADING.exec(line);
    if (heading) {
      tokens.push({ kind: "heading", level: heading[1]!.length as 1 | 2 | 3, text: heading[2]! });
      return;
    }
    const bullet = BULLET.exec(line);
    if (bullet) {
      tokens.push({ kind: "bullet", text: bullet[1]!, runs: parseInlineMarkup(bullet[1]!) });
      return;
    }
    if (line !== "") tokens.push({ kind: "text", runs: parseInlineMarkup(line) });
  });
  return tokens;
}
