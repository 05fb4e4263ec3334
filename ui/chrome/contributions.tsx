// Plugs the application chrome into the shell: the header, the footer, the
// first-run welcome and the getting-started checklist among the overlays,
// and the start of the window pin.
// Everything here is a plain value listed by the page's entry.
import { lazy } from "react";
import type { ShellContributions } from "@/app/contributions";
import { loadAfterFirstPaint } from "@/app/utils/afterFirstPaint";
import { Header } from "./header/Header";
import { Footer, FooterPin } from "./footer/Footer";
import { WelcomeGate } from "./welcome/WelcomeGate";
import { useWindowPinInit } from "./windowPin/useWindowPinInit";
import { FeedbackButton } from "./feedback/FeedbackButton";

// The checklist arrives in a chunk of its own, fetched once the shell has painted.
const Checklist = lazy(loadAfterFirstPaint(() => import("./checklist/Checklist")));

export const contributions: Partial<ShellContributions> = {
  header: Header,
  footer: Footer,
  compactBarPin: FooterPin,
  overlays: [WelcomeGate, Checklist],
  hooks: [useWindowPinInit],
  feedbackTrigger: FeedbackButton,
};
