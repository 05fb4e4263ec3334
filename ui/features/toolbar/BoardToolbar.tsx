// The toolbar of the open board, as the shell's toolbar slot shows it: the
// tools run the registry's actions, the Export button opens the export
// dialog, and the document events `plixta:toolbar-tool` and
// `plixta:trigger-image-upload` reach it from the canvas menu and the keys.
import { useEffect, useMemo, useRef, type ChangeEvent } from "react";
import { boardStore, useBoardStore } from "@/boards/store/boardStore";
import { runAction, TRIGGER_IMAGE_UPLOAD_EVENT } from "@/features/actions/registry";
import { importImageFiles } from "@/images/import";
import { requestBoardExport } from "./exportRequest";
import { TOOLS, TOOLBAR_TOOL_EVENT, parseToolbarToolRequest, type ToolDefinition } from "@/features/actions/tools";
import { Toolbar, exportTooltipFor, type ToolbarTool } from "./Toolbar";
import { useToolbarPresence } from "./presence";

export function BoardToolbar() {
  useToolbarPresence();
  const board = useBoardStore((s) => s.currentBoard);
  const viewOnly = useBoardStore((s) => s.readOnly);
  const hasElements = useBoardStore((s) => s.elements.length > 0);
  const connectorMode = useBoardStore((s) => s.canvasMode === "connector-drawing");
  const fileInput = useRef<HTMLInputElement>(null);

  const hasBoard = board !== null;
  const disabled = !hasBoard || viewOnly;
  const exportDisabled = !hasBoard || !hasElements;
  const live = useRef({ disabled, exportDisabled, boardName: board?.name ?? "" });
  live.current = { disabled, exportDisabled, boardName: board?.name ?? "" };

  const openExport = () => {
    if (live.current.exportDisabled) return;
    requestBoardExport({ boardName: live.current.boardName || "Untitled Board" });
  };
  const runTool = (tool: ToolDefinition, position?: { x: number; y: number }) => {
    if (live.current.disabled) return;
    if (tool.kind === "picker") fileInput.current?.click();
    else void runAction(tool.actionId, position ? { position } : undefined);
  };

  const tools = useMemo<ToolbarTool[]>(
    () => TOOLS.map((tool) => ({ tool, run: () => runTool(tool), active: tool.kind === "toggle" ? connectorMode : undefined })),
    // runTool reads the live state through a ref
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [connectorMode],
  );

  useEffect(() => {
    const onTool = (event: Event) => {
      const request = parseToolbarToolRequest((event as CustomEvent).detail);
      if (!request) return;
      if (request.toolId === "export") return openExport();
      const tool = TOOLS.find((t) => t.id === request.toolId);
      if (tool) runTool(tool, request.position);
    };
    const onUpload = () => {
      if (!live.current.disabled) fileInput.current?.click();
    };
    document.addEventListener(TOOLBAR_TOOL_EVENT, onTool);
    document.addEventListener(TRIGGER_IMAGE_UPLOAD_EVENT, onUpload);
    return () => {
      document.removeEventListener(TOOLBAR_TOOL_EVENT, onTool);
      document.removeEventListener(TRIGGER_IMAGE_UPLOAD_EVENT, onUpload);
    };
    // the handlers read the live state through a ref
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const onFileChange = (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.currentTarget;
    const files = Array.from(input.files ?? []);
    // The image import refuses them on a read-only board, skips unsupported
    // types, staggers the rest at creation positions and fits a filled empty board.
    void importImageFiles(files).finally(() => {
      input.value = "";
    });
  };

  return (
    <Toolbar
      tools={tools}
      disabled={disabled}
      viewOnly={viewOnly}
      hasBoard={hasBoard}
      exportDisabled={exportDisabled}
      exportTooltip={exportTooltipFor(hasBoard, hasElements)}
      onExport={openExport}
      fileInputRef={fileInput}
      onFileChange={onFileChange}
      positioning="auto"
      reportCover={boardStore.actions.setCanvasCover}
    />
  );
}
