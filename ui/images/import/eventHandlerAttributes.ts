/**
 * Drops event-handler attributes (every attribute whose local name is "on"
 * followed by more) from markup text before any DOM parser sees it.
 *
 * The browser checks an `on…` attribute against the page's security policy
 * as soon as a parser sets it, even in an inert document, and reports each
 * one as a violation. Sanitizing still removes them (and the policy would
 * block them); this pass only keeps hostile pictures from reaching the
 * policy at all. Comments, CDATA sections, processing instructions and
 * declarations are copied as they are; text between tags is never touched.
 */

const NAME_END = /[\s/>=]/;

function skipTo(text: string, from: number, end: string): number {
  const at = text.indexOf(end, from);
  return at < 0 ? text.length : at + end.length;
}

function isHandlerName(name: string): boolean {
  const local = name.slice(name.indexOf(":") + 1);
  return local.length > 2 && local.slice(0, 2).toLowerCase() === "on";
}

/** Copies one start tag from `<` at `start`, without handler attributes; answers the copy and where the tag ends. */
function copyStartTag(text: string, start: number): [string, number] {
  let i = start + 1;
  while (i < text.length && !NAME_END.test(text[i]!)) i += 1;
  let out = text.slice(start, i);
  while (i < text.length) {
    const c = text[i]!;
    if (c === ">") return [out + ">", i + 1];
    if (/[\s/]/.test(c)) {
      out += c;
      i += 1;
      continue;
    }
    const nameStart = i;
    while (i < text.length && !NAME_END.test(text[i]!)) i += 1;
    if (i === nameStart) i += 1; // a stray "=": keep moving
    const name = text.slice(nameStart, i);
    let j = i;
    while (j < text.length && /\s/.test(text[j]!)) j += 1;
    if (text[j] === "=") {
      j += 1;
      while (j < text.length && /\s/.test(text[j]!)) j += 1;
      const quote = text[j];
      if (quote === '"' || quote === "'") j = skipTo(text, j + 1, quote);
      else while (j < text.length && !/[\s>]/.test(text[j]!)) j += 1;
    } else {
      j = i;
    }
    if (!isHandlerName(name)) out += text.slice(nameStart, j);
    i = j;
  }
  return [out, i];
}

export function dropEventHandlerAttributes(text: string): string {
  let out = "";
  let i = 0;
  while (i < text.length) {
    const lt = text.indexOf("<", i);
    if (lt < 0) return out + text.slice(i);
    out += text.slice(i, lt);
    let end: number;
    if (text.startsWith("<!--", lt)) end = skipTo(text, lt + 4, "-->");
    else if (text.startsWith("<![CDATA[", lt)) end = skipTo(text, lt + 9, "]]>");
    else if (text.startsWith("<?", lt)) end = skipTo(text, lt + 2, "?>");
    else if (text.startsWith("<!", lt) || text.startsWith("</", lt) || !/[A-Za-z_:]/.test(text[lt + 1] ?? "")) {
      end = text.startsWith("<!", lt) || text.startsWith("</", lt) ? skipTo(text, lt + 2, ">") : lt + 1;
    } else {
      const [tag, after] = copyStartTag(text, lt);
      out += tag;
      i = after;
      continue;
    }
    out += text.slice(lt, end);
    i = end;
  }
  return out;
}
