// Plugs the application chrome into the shell: the header, the footer, the
// first-run welcome among the overlays and the start of the window pin.
// Everything here is a plain value listed by the page's entry.
import type { ShellContributions } from "@/app/contributions";
import { Header } from "./header/Header";
import { Footer } from "./footer/Footer";
import { WelcomeGate } from "./welcome/WelcomeGate";
import { useWindowPinInit } from "./windowPin/useWindowPinInit";

export const contributions: Partial<ShellContributions> = {
  header: Header,
  footer: Footer,
  overlays: [WelcomeGate],
  hooks: [useWindowPinInit],
};
