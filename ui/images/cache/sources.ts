/**
 * What an image element's `src` points at, tested in this order: an external
 * address (refused while external images are off), a direct source loaded by
 * the page itself, a cloud storage path, else a file name in the images
 * folder. Also the shortened form of a source for log lines.
 */

export type SourceKind = "external" | "direct" | "cloud" | "local";

/** http(s) or protocol-relative, after leading blanks/controls, ignoring tabs and line breaks anywhere. */
export function isExternalSource(src: string): boolean {
  const s = src.replace(/[\t\n\r]/g, "").replace(/^[\u0000-\u0020]+/, "");
  if (/^https?:/i.test(s)) return true;
  const slash = (c: string | undefined) => c === "/" || c === "\\";
  return slash(s[0]) && slash(s[1]);
}

export function isDirectSource(src: string): boolean {
  return src.startsWith("https://") || src.startsWith("data:") || src.startsWith("blob:");
}

const DRIVE_LETTER = /^[A-Za-z]:/;

export function isCloudStoragePath(src: string): boolean {
  return (
    src !== "" &&
    !src.startsWith("/") &&
    !src.includes("://") &&
    !src.startsWith("data:") &&
    !src.startsWith("file:") &&
    !DRIVE_LETTER.test(src) &&
    src.includes("/")
  );
}

export function sourceKind(src: string, allowExternal: boolean): SourceKind {
  if (!allowExternal && isExternalSource(src)) return "external";
  if (isDirectSource(src)) return "direct";
  if (isCloudStoragePath(src)) return "cloud";
  return "local";
}

/**
 * The bare file name looked up in the images folder, or null when the
 * source could reach outside it (traversal, separators, a drive letter, NUL).
 */
export function localFileName(src: string): string | null {
  const name = isCloudStoragePath(src) ? src.slice(src.lastIndexOf("/") + 1) : src;
  if (name === "" || name.includes("/") || name.includes("\\") || DRIVE_LETTER.test(name) || name.includes("..") || name.includes("\0")) return null;
  return name;
}

const lastSegment = (s: string) => s.slice(Math.max(s.lastIndexOf("/"), s.lastIndexOf("\\")) + 1);

/** A source as it may appear in a log line: no payloads, queries or folder paths. */
export function sourceForLog(src: string): string {
  if (src.startsWith("data:")) {
    const end = src.search(/[;,]/);
    const type = src.slice(5, end < 0 ? src.length : end);
    return `data:${type || "unknown"};[${src.length} chars]`;
  }
  if (src.startsWith("blob:")) return "blob:";
  if (/^https?:/i.test(src)) {
    try {
      const u = new URL(src);
      return `${u.protocol}//${u.host}${u.pathname}`;
    } catch {
      return "http(s) URL [unparseable]";
    }
  }
  return lastSegment(src);
}
