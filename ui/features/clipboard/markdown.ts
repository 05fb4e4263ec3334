/**
 * The Markdown form of copied elements that goes on the system clipboard,
 * so other applications receive readable text.
 */
import type { CanvasElement } from "@/elements/schema";

export const MARKDOWN_SEPARATOR = "\n\n---\n\n";

const joinParts = (...parts: string[]) => parts.filter((part) => part !== "").join("\n\n");
const heading = (title: string | undefined) => (title ? `## ${title}` : "");
const escapeLinkText = (text: string) => text.replace(/[[\]()]/g, (c) => `\\${c}`);

export function elementToMarkdown(element: CanvasElement): string {
  switch (element.type) {
    case "note":
      return joinParts(heading(element.title), element.content);
    case "todo": {
      const lines = element.items.map((item) => `${"  ".repeat(item.indent ?? 0)}- ${item.completed ? "[x]" : "[ ]"} ${item.text}`);
      return joinParts(heading(element.title), lines.join("\n"));
    }
    case "swatch":
      return element.title ? `🎨 ${element.title}: ${element.color}` : element.color;
    case "link":
      return element.linkType === "url" && element.url
        ? `[${escapeLinkText(element.label)}](${escapeLinkText(element.url)})`
        : `Board: ${element.label}`;
    case "column":
      return `# ${element.title}`;
    case "image":
      return `![${element.title ?? "image"}](image)`;
    case "connector":
      return "";
  }
}

/** The renderings joined by a rule; empty when there is nothing to write (only connectors, say). */
export function elementsToMarkdown(elements: readonly CanvasElement[]): string {
  const parts = elements.map(elementToMarkdown);
  return parts.every((part) => part === "") ? "" : parts.join(MARKDOWN_SEPARATOR);
}
