// @vitest-environment node
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { buildReport, DEFAULT_VALUES, MAX_MAIL_LINK, mailLink, TRUNCATION_NOTE, validate, VALIDATION, type FeedbackValues } from "./feedbackReport";
import { feedbackUrl, FeedbackSendError, NOT_CONFIRMED, sendFeedback } from "@/app/platform/feedbackClient";
import { systemFacts } from "@/app/platform/adapters/feedbackAdapter";

const values = (change: Partial<FeedbackValues>): FeedbackValues => ({ ...DEFAULT_VALUES, message: "It broke", ...change });
const facts = systemFacts({ appVersion: " 1.2.3 ", syncEnabled: true, boardCount: 2.6, imageCount: Number.NaN, platformName: null, userAgent: "Mozilla/5.0 (X11; Linux x86_64)", language: "en-GB" });

describe("the feedback report", () => {
  it.each([
    ["a message of blanks", { message: "   " }, VALIDATION.empty],
    ["a message past 4000 characters", { message: "é".repeat(4001) }, VALIDATION.tooLong],
    ["a message of exactly 4000 characters", { message: ` ${"a".repeat(4000)} ` }, null],
    ["an e-mail without a dot after the at sign", { email: "ada@example" }, VALIDATION.badEmail],
    ["an e-mail with a blank inside", { email: "ada lovelace@example.com" }, VALIDATION.badEmail],
    ["a blank e-mail", { email: "   " }, null],
  ])("%s", (_label, change, problem) => {
    expect(validate(values(change))).toBe(problem);
  });

  it("writes its keys in order and leaves out what does not apply", () => {
    const report = buildReport(
      values({ category: "bug", message: " It broke ", stepsToReproduce: " 1. open ", expectedResult: "  ", email: " Ada@Example.COM ", mayContact: true, includeSystemInfo: true }),
      facts,
    );
    expect(JSON.stringify(report)).toBe(
      JSON.stringify({ category: "bug", message: "It broke", website: "", stepsToReproduce: "1. open", email: "ada@example.com", mayContact: true, systemInfo: facts }),
    );
    expect(Object.keys(facts)).toEqual(["platform", "appVersion", "syncEnabled", "boardCount", "imageCount", "os", "userAgent", "arch", "locale"]);
    expect(facts).toMatchObject({ appVersion: "1.2.3", boardCount: 3, imageCount: 0, os: "Linux", arch: "x86_64", locale: "en-GB" });
  });

  it.each([
    ["an Android phone", null, "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Chrome/126.0 Mobile Safari/537.36", "Android"],
    ["an iPad", null, "Mozilla/5.0 (iPad; CPU OS 17_5 like Mac OS X) AppleWebKit/605.1.15 Mobile/15E148", "iOS"],
    ["Windows", null, "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Chrome/126.0 Safari/537.36", "Windows"],
    ["a Mac", null, "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15 Version/17.5 Safari/605.1.15", "macOS"],
    ["ChromeOS", null, "Mozilla/5.0 (X11; CrOS x86_64 15886.0.0) AppleWebKit/537.36 Chrome/126.0 Safari/537.36", "ChromeOS"],
    ["X11 without a system name", null, "Mozilla/5.0 (X11; FreeBSD amd64) AppleWebKit/605.1.15", "Linux"],
    ["the platform's own name over the user agent", "darwin", "Mozilla/5.0 (X11; Linux x86_64)", "macOS"],
    ["nothing to go by", null, "", undefined],
  ])("names the system of %s", (_label, platformName, userAgent, os) => {
    expect(systemFacts({ appVersion: null, boardCount: 0, imageCount: 0, platformName, userAgent, language: null }).os).toBe(os);
  });

  it.each([
    ["steps typed as a bug are not sent as a question", { category: "question", stepsToReproduce: "1. open" }, { category: "question", message: "It broke", website: "" }],
    ["an e-mail without consent is not sent", { email: "ada@example.com", mayContact: false }, { category: "question", message: "It broke", website: "" }],
    ["system facts switched off are not sent", { includeSystemInfo: false }, { category: "question", message: "It broke", website: "" }],
  ] as const)("%s", (_label, change, expected) => {
    expect(buildReport(values(change), facts)).toEqual(expected);
  });
});

describe("the mail link", () => {
  const address = "support@plixta.app";
  it("holds the subject and the body, blanks as %20", () => {
    const link = mailLink(address, "Plixta", buildReport(values({ category: "bug", message: "a + b", stepsToReproduce: "open it" }), null));
    expect(link).toBe(`mailto:${address}?subject=Plixta%20Bug&body=a%20%2B%20b%0A%0ASteps%20to%20reproduce%3A%0Aopen%20it`);
  });

  it("cuts a long body to fit 1800 characters and ends it with the note", () => {
    const link = mailLink(address, "Plixta", buildReport(values({ message: "word ".repeat(2000) }), null));
    expect(link.length).toBeLessThanOrEqual(MAX_MAIL_LINK);
    expect(link.length).toBeGreaterThan(MAX_MAIL_LINK - 12);
    const body = new URLSearchParams(link.slice(link.indexOf("?") + 1)).get("body")!;
    expect(body.endsWith(TRUNCATION_NOTE.trim())).toBe(true);
  });

  it("drops the body when even the note does not fit beside the subject", () => {
    const long = "x".repeat(1705);
    const link = mailLink(address, long, buildReport(values({ message: "hello ".repeat(60) }), null));
    expect(link.length).toBeLessThanOrEqual(MAX_MAIL_LINK);
    expect(link).toBe(`mailto:${address}?subject=${long}%20Question`);
  });
});

describe("sending to the backend function", () => {
  let server: Server;
  let base = "";
  const seen: Array<{ url: string; headers: Record<string, unknown>; body: string }> = [];
  let answer: { status: number; body: string } = { status: 200, body: "" };
  beforeAll(async () => {
    server = createServer((req, res) => {
      let body = "";
      req.on("data", (chunk) => (body += chunk));
      req.on("end", () => {
        seen.push({ url: req.url ?? "", headers: req.headers, body });
        res.writeHead(answer.status, { "Content-Type": "application/json" });
        res.end(answer.body);
      });
    });
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  });
  afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

  it("posts the report as JSON to one address without trailing slashes", async () => {
    answer = { status: 200, body: JSON.stringify({ success: true }) };
    const report = buildReport(values({}), null);
    await sendFeedback(` ${base}/// `, report);
    expect(feedbackUrl(`${base}//`)).toBe(`${base}/functions/v1/submit-feedback`);
    const request = seen.at(-1)!;
    expect(request.url).toBe("/functions/v1/submit-feedback");
    expect(request.headers["content-type"]).toBe("application/json");
    expect(request.headers.cookie).toBeUndefined();
    expect(request.body).toBe(JSON.stringify(report));
  });

  it.each([
    [503, JSON.stringify({ error: "maintenance" }), "server", "maintenance"],
    [429, "{}", "rate-limited", "Request failed (429)"],
    [404, "<html>", "rejected", "Request failed (404)"],
    [200, JSON.stringify({ success: false }), "server", NOT_CONFIRMED],
    [200, "not json", "server", NOT_CONFIRMED],
  ])("an answer %i %s is a %s failure", async (status, body, kind, message) => {
    answer = { status, body };
    const failure = await sendFeedback(base, {}).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(FeedbackSendError);
    expect(failure).toMatchObject({ kind, message, name: "FeedbackSendError" });
  });

  it("a server that cannot be reached is an offline failure", async () => {
    const closed = createServer();
    await new Promise<void>((resolve) => closed.listen(0, "127.0.0.1", resolve));
    const port = (closed.address() as AddressInfo).port;
    await new Promise<void>((resolve) => closed.close(() => resolve()));
    await expect(sendFeedback(`http://127.0.0.1:${port}`, {})).rejects.toMatchObject({ kind: "offline" });
  });
});
