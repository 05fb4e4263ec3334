/**
 * Following a link: a board link opens its target board, a web link opens
 * its address in the system's browser or mail program. Only http, https and
 * mailto addresses are ever opened. Failures are logged; the link stays as
 * it was.
 */
import { boardStore } from "@/boards/store/boardStore";
import { boards } from "@/boards/runtime";
import { createDesktopUrlAdapter } from "@/app/platform/adapters/desktopAdapters";
import type { UrlAdapter } from "@/app/platform/adapters/types";
import { createLogger } from "@/app/platform/logger";
import type { ElementOf } from "@/elements/schema";
import { isAllowedLinkUrl } from "./linkRules";

const log = createLogger({ module: "Links" });

export interface LinkFollowDeps {
  openBoard(boardId: string): Promise<unknown>;
  url: UrlAdapter;
}

let deps: LinkFollowDeps = {
  openBoard: (id) => boards.loadBoardData(id),
  url: createDesktopUrlAdapter(),
};

/** Test hook: replace how boards and addresses are opened. */
export function setLinkFollowDeps(next: Partial<LinkFollowDeps>): void {
  deps = { ...deps, ...next };
}

/** What following the link would do, or null when it leads nowhere. */
export function linkDestination(link: ElementOf<"link">): { board: string } | { url: string } | null {
  if (link.linkType === "board") return link.targetBoardId ? { board: link.targetBoardId } : null;
  const url = link.url?.trim();
  return url && isAllowedLinkUrl(url) ? { url } : null;
}

export async function followLinkElement(link: ElementOf<"link">): Promise<void> {
  const to = linkDestination(link);
  if (!to) return;
  if ("board" in to) {
    try {
      await deps.openBoard(to.board);
    } catch (error) {
      log.error("Failed to load linked board:", error);
    }
    return;
  }
  try {
    await deps.url.openUrl(to.url);
  } catch (error) {
    log.error("Failed to open URL:", error);
  }
}

/** Follows the link with this id on the open board. */
export async function followLink(id: string): Promise<void> {
  const el = boardStore.document.getState().elements.find((e) => e.id === id);
  if (el?.type === "link") await followLinkElement(el);
}
