// Shows the link dialog while the editing state holds a link, and redraws
// the canvas when an uploaded preview picture has loaded.
import { useEffect } from "react";
import type { BoardPageOverlayProps } from "@/boards/page/extensions";
import { useAppStore } from "@/app/store/appStore";
import { notifications } from "@/app/notifications/notifications";
import { useBoardStore } from "@/boards/store/boardStore";
import { editing, useEditingState } from "@/features/editors/editing";
import { LinkEditorModal } from "./LinkEditorModal";
import { setPreviewLoadedListener } from "./previewPictures";

export function LinkEditorOverlay({ canvas }: BoardPageOverlayProps) {
  useEffect(() => {
    setPreviewLoadedListener(() => canvas()?.forceRender());
    return () => setPreviewLoadedListener(null);
  }, [canvas]);
  const link = useEditingState((s) => s.editingLink);
  const boards = useAppStore((s) => s.boards);
  const currentBoardId = useBoardStore((s) => s.currentBoard?.id ?? null);
  if (!link) return null;
  return (
    <LinkEditorModal
      key={link.id}
      link={link}
      boards={boards}
      currentBoardId={currentBoardId}
      onSave={(fields) => editing.actions.handleLinkSave({ id: link.id, ...fields })}
      onClose={() => editing.actions.handleLinkCancel()}
      onError={(problem) => notifications.error(problem.title, problem.message)}
    />
  );
}
