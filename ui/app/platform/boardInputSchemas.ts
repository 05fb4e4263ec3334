// The checks the UI applies to board ids and names before a board command.
import { z } from "zod";

const UUID_RE = /^(?:[0-9a-f]{8}-[0-9a-f]{4}-[1-8][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}|0{8}-0{4}-0{4}-0{4}-0{12}|f{8}-f{4}-f{4}-f{4}-f{12})$/i;

export const boardIdSchema = z.string().regex(UUID_RE, { message: "Invalid UUID" });

const INVISIBLE_RE = /[\u200B\u200C\u200D\u2060\uFEFF\u00AD]/g;

export const boardNameSchema = z
  .string()
  .min(1, { message: "Board name is required" })
  .refine((name) => [...name].length <= 100, { message: "Board name must be 100 characters or less" })
  .refine((name) => !/[<>]/.test(name), { message: "Board name cannot contain < or > characters" })
  .refine((name) => name.replace(INVISIBLE_RE, "").trim() !== "", { message: "Board name cannot be blank" });

function firstMessage(error: z.ZodError): string | undefined {
  return error.issues[0]?.message;
}

export function checkBoardId(id: unknown, label: "board ID" | "parent board ID" = "board ID"): asserts id is string {
  const result = boardIdSchema.safeParse(id);
  if (!result.success) throw new Error(`Invalid ${label}: ${firstMessage(result.error) ?? "Invalid UUID"}`);
}

export function checkBoardName(name: unknown): asserts name is string {
  // zod stops refinements after a failed base check, so the first issue is the first rule broken.
  const result = boardNameSchema.safeParse(name);
  if (!result.success) throw new Error(`Board name validation failed: ${firstMessage(result.error) ?? "Invalid board name"}`);
}
