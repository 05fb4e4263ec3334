// The menu a column's plus button opens at the pointer: a new note, to-do
// list or link as the column's last child (each opening its editor), or
// pictures from the file dialog placed at the column's next free spot.
import { useStore } from "zustand";
import { useAdapters } from "@/app/platform/AdapterProvider";
import type { DialogAdapter } from "@/app/platform/adapters/types";
import { createLogger } from "@/app/platform/logger";
import { notifications } from "@/app/notifications/notifications";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "@/app/design/Overlays";
import { boardStore } from "@/boards/store/boardStore";
import { IMAGE_DIALOG_EXTENSIONS, activeImageImport, uploadImageFiles } from "@/images/import";
import { openNoteEditor, openTodoEditor } from "@/features/editors/editing";
import { openLinkEditor } from "@/features/links";
import { addLinkToColumn, addNoteToColumn, addTodoToColumn, nextImagePositionInColumn, VIEW_ONLY_IMAGES_TEXT, VIEW_ONLY_TITLE } from "./columnOps";
import { closeColumnAddMenu, columnHover } from "./columnTool";

const log = createLogger();

export interface AddMenuItem {
  label: "Note" | "Todo" | "Link" | "Image";
  perform(): void;
}

/** The add menu of an existing unlocked column; empty for anything else. */
export function getAddElementMenuItems(columnId: string, dialog: DialogAdapter | null): AddMenuItem[] {
  const doc = boardStore.document;
  const column = doc.getState().elements.find((e) => e.id === columnId);
  if (column?.type !== "column" || column.locked) return [];
  return [
    { label: "Note", perform: () => { const note = addNoteToColumn(doc, columnId); if (note) openNoteEditor(note.id); } },
    { label: "Todo", perform: () => { const todo = addTodoToColumn(doc, columnId); if (todo) openTodoEditor(todo.id, { focusIndex: 0 }); } },
    { label: "Link", perform: () => { const link = addLinkToColumn(doc, columnId); if (link) openLinkEditor(link.id); } },
    { label: "Image", perform: () => void openImagePickerForColumn(columnId, dialog) },
  ];
}

/** Picks pictures and adds them at the column's next free spot (they do not become its children). */
export async function openImagePickerForColumn(columnId: string, dialog: DialogAdapter | null): Promise<void> {
  const doc = boardStore.document;
  if (doc.getState().readOnly) {
    notifications.warning(VIEW_ONLY_TITLE, VIEW_ONLY_IMAGES_TEXT);
    return;
  }
  const ctx = activeImageImport();
  if (!ctx || !dialog) return;
  try {
    const chosen = await dialog.openFiles({ multiple: true, filters: [{ name: "Images", extensions: [...IMAGE_DIALOG_EXTENSIONS] }] });
    if (!chosen || chosen.length === 0) return;
    await uploadImageFiles(ctx, chosen, () => nextImagePositionInColumn(doc, columnId));
  } catch (error) {
    log.error("Failed to open file picker for column:", error);
  }
}

export function ColumnAddMenu() {
  const menu = useStore(columnHover, (s) => s.addMenu);
  const { dialog } = useAdapters();
  const items = menu ? getAddElementMenuItems(menu.columnId, dialog) : [];
  if (!menu || items.length === 0) return null;
  return (
    <DropdownMenu open onOpenChange={(open) => !open && closeColumnAddMenu()} modal={false}>
      <DropdownMenuTrigger asChild>
        <span aria-hidden="true" style={{ position: "fixed", left: menu.clientX, top: menu.clientY, width: 0, height: 0 }} />
      </DropdownMenuTrigger>
      {/* The chosen item opens an editor; focus must stay there, not return to the menu's anchor. */}
      <DropdownMenuContent align="start" data-testid="column-add-menu" aria-label="Add to column" onCloseAutoFocus={(e) => e.preventDefault()}>
        {items.map((item) => (
          <DropdownMenuItem key={item.label} onSelect={() => { closeColumnAddMenu(); item.perform(); }}>
            {item.label}
          </DropdownMenuItem>
        ))}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
