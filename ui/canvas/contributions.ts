// The canvas's part of the shell: nothing in the shell's slots, but loading
// this module registers the board-page extension that puts the open board's
// stored pictures on its canvas (the image cache and its loader).
import type { ShellContributions } from "@/app/contributions";
import "@/features/images/boardPageImages";

export const contributions: Partial<ShellContributions> = {};
