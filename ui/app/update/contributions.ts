// The update notice among the shell's overlays (first of them). Its code and
// the flow's load after the first paint.
import { lazy } from "react";
import type { ShellContributions } from "@/app/contributions";
import { loadAfterFirstPaint } from "@/app/utils/afterFirstPaint";

const UpdateNotice = lazy(loadAfterFirstPaint(() => import("./UpdateNotice")));

export const contributions: Partial<ShellContributions> = { overlays: [UpdateNotice] };
