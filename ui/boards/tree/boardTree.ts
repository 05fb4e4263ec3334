// The board tree as the sidebar shows it, and what a drop on it means.
import type { Board } from "@/app/records/board";
import type { MoveBoardRequest } from "@/app/store/appStore";
import { ownerOf, sortSiblings } from "../order/boardOrder";
import { isValidSortKey } from "../order/sortKeys";

export interface BoardTreeNode {
  board: Board;
  children: BoardTreeNode[];
}

export interface BoardTreeRow {
  board: Board;
  depth: number;
  hasChildren: boolean;
}

export type DropZone = "above" | "below" | "center";
export const DROP_EDGE_FRACTION = 0.25;

function ordered(nodes: BoardTreeNode[], viewer: string | null): BoardTreeNode[] {
  if (nodes.length < 2 || !nodes.some((n) => isValidSortKey(n.board.sortKey))) return nodes;
  const byBoard = new Map(nodes.map((n) => [n.board, n]));
  return sortSiblings(nodes.map((n) => n.board), viewer).map((b) => byBoard.get(b)!);
}

export function buildBoardTree(boards: readonly Board[], viewer: string | null): BoardTreeNode[] {
  const nodes = new Map(boards.map((b) => [b.id, { board: b, children: [] as BoardTreeNode[] }]));
  const roots: BoardTreeNode[] = [];
  for (const board of boards) {
    const node = nodes.get(board.id)!;
    const parent = board.parentId ? nodes.get(board.parentId) : undefined;
    if (parent && parent !== node) parent.children.push(node);
    else roots.push(node);
  }
  const sortAll = (list: BoardTreeNode[], seen: Set<string>): BoardTreeNode[] =>
    ordered(list, viewer).map((n) => {
      if (!seen.has(n.board.id)) {
        seen.add(n.board.id);
        n.children = sortAll(n.children, seen);
      }
      return n;
    });
  return sortAll(roots, new Set());
}

const isCollapsed = (board: Board, collapsed?: ReadonlySet<string>) => (collapsed ? collapsed.has(board.id) : board.isCollapsed === true);

export function flattenBoardTree(roots: readonly BoardTreeNode[], collapsed?: ReadonlySet<string>): BoardTreeRow[] {
  const rows: BoardTreeRow[] = [];
  const seen = new Set<string>();
  const visit = (node: BoardTreeNode, depth: number) => {
    if (seen.has(node.board.id)) return;
    seen.add(node.board.id);
    rows.push({ board: node.board, depth, hasChildren: node.children.length > 0 });
    if (!isCollapsed(node.board, collapsed)) for (const child of node.children) visit(child, depth + 1);
  };
  for (const root of roots) visit(root, 0);
  return rows;
}

export function dropZoneFor(pointerY: number, rowTop: number, rowHeight: number): DropZone {
  const offset = pointerY - rowTop;
  const band = Math.max(DROP_EDGE_FRACTION * rowHeight, 8);
  if (offset < band) return "above";
  if (offset > rowHeight - band) return "below";
  return "center";
}

function index(roots: readonly BoardTreeNode[]) {
  const nodes = new Map<string, BoardTreeNode>();
  const parents = new Map<string, BoardTreeNode | null>();
  const walk = (list: readonly BoardTreeNode[], parent: BoardTreeNode | null) => {
    for (const node of list) {
      if (nodes.has(node.board.id)) continue;
      nodes.set(node.board.id, node);
      parents.set(node.board.id, parent);
      walk(node.children, node);
    }
  };
  walk(roots, null);
  return { nodes, parents };
}

function inScopeTest(dragged: Board, viewer: string | null) {
  const owner = ownerOf(dragged) ?? viewer;
  const template = dragged.isTemplate === true;
  return (b: Board) => (b.isTemplate === true) === template && (ownerOf(b) === null || ownerOf(b) === owner);
}

function isInside(nodes: Map<string, BoardTreeNode>, draggedId: string, candidate: string): boolean {
  const dragged = nodes.get(draggedId);
  if (!dragged) return false;
  const stack = [dragged];
  const seen = new Set<string>();
  while (stack.length) {
    const node = stack.pop()!;
    if (node.board.id === candidate) return true;
    if (seen.has(node.board.id)) continue;
    seen.add(node.board.id);
    stack.push(...node.children);
  }
  return false;
}

/** Null when the board already sits between exactly these neighbours. */
function unlessNoOp(move: MoveBoardRequest, dragged: Board, folderChildren: readonly BoardTreeNode[], inScope: (b: Board) => boolean): MoveBoardRequest | null {
  if ((dragged.parentId ?? null) !== move.parentId) return move;
  const scoped = folderChildren.map((n) => n.board).filter(inScope);
  const at = scoped.findIndex((b) => b.id === dragged.id);
  if (at < 0) return move;
  const after = scoped[at - 1]?.id ?? null;
  const before = scoped[at + 1]?.id ?? null;
  return after === (move.afterId ?? null) && before === (move.beforeId ?? null) ? null : move;
}

export function planDropMove(
  roots: readonly BoardTreeNode[],
  draggedId: string,
  targetId: string,
  zone: DropZone,
  viewer: string | null,
  collapsed?: ReadonlySet<string>,
): MoveBoardRequest | null {
  if (draggedId === targetId) return null;
  const { nodes, parents } = index(roots);
  const dragged = nodes.get(draggedId);
  const target = nodes.get(targetId);
  if (!dragged || !target) return null;
  const intoFirstChild = zone === "below" && target.children.length > 0 && !isCollapsed(target.board, collapsed);
  const parent = intoFirstChild ? target : (parents.get(targetId) ?? null);
  if (parent && isInside(nodes, draggedId, parent.board.id)) return null;
  const folderAll = parent ? parent.children : [...roots];
  const folder = folderAll.filter((n) => n.board.id !== draggedId);
  const inScope = inScopeTest(dragged.board, viewer);
  const parentId = parent?.board.id ?? null;
  if (intoFirstChild) {
    const first = folder.find((n) => inScope(n.board));
    return unlessNoOp({ boardId: draggedId, parentId, afterId: null, beforeId: first?.board.id ?? null }, dragged.board, folderAll, inScope);
  }
  const at = folder.findIndex((n) => n.board.id === targetId);
  if (at < 0) return null;
  const point = zone === "above" ? at : at + 1;
  const after = [...folder.slice(0, point)].reverse().find((n) => inScope(n.board));
  const before = folder.slice(point).find((n) => inScope(n.board));
  return unlessNoOp({ boardId: draggedId, parentId, afterId: after?.board.id ?? null, beforeId: before?.board.id ?? null }, dragged.board, folderAll, inScope);
}

export function planDropToEnd(roots: readonly BoardTreeNode[], draggedId: string, viewer: string | null): MoveBoardRequest | null {
  const { nodes } = index(roots);
  const dragged = nodes.get(draggedId);
  if (!dragged) return null;
  const inScope = inScopeTest(dragged.board, viewer);
  const last = [...roots].reverse().find((n) => n.board.id !== draggedId && inScope(n.board));
  return unlessNoOp({ boardId: draggedId, parentId: null, afterId: last?.board.id ?? null, beforeId: null }, dragged.board, roots, inScope);
}
