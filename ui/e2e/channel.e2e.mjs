// The command channel between the page and the real core's test host: a
// command round trip, an error answer, a plugin call and its permission list,
// the event stream opening, the token guarding every request, and a page of
// another origin on this machine that must not reach the commands.
// (Events carrying payloads are checked at the C++ level in tests/serve.)
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { findBinary, startCore, launchBrowser, newAppContext, openApp, invokeInPage } from "./harness.mjs";

const skip = findBinary() ? false : "no plixta executable (run ./scripts/build)";
let core;
let browser;
let page;

before(async () => {
  if (skip) return;
  core = await startCore();
  browser = await launchBrowser();
  page = await (await newAppContext(browser)).newPage();
  // The starting app asks the core for its session, which sets the user context: the round trip
  // below must come after that answer, not race it.
  const sessionRestored = page.waitForResponse((r) => r.url().endsWith("/ipc/get_auth_status"));
  await page.goto(core.url);
  await sessionRestored;
});

after(async () => {
  await browser?.close();
  await core?.stop();
});

test("a command round-trips from the page", { skip }, async () => {
  const answer = await invokeInPage(page, "get_user_context");
  assert.equal(answer.status, 200);
  assert.equal(answer.type, "application/json");
  assert.equal(JSON.parse(answer.text), "local");

  assert.equal((await invokeInPage(page, "set_user_context", { userId: "user-7" })).text, "null");
  assert.equal(JSON.parse((await invokeInPage(page, "get_user_context")).text), "user-7");
  await invokeInPage(page, "set_user_context", { userId: null });
});

test("errors come back as plain text with status 400", { skip }, async () => {
  const unknown = await invokeInPage(page, "no_such_command");
  assert.equal(unknown.status, 400);
  assert.match(unknown.type, /^text\/plain/);
  assert.equal(unknown.text, "Command no_such_command not found");

  const refused = await invokeInPage(page, "set_back_button_active", { active: "yes" });
  assert.equal(refused.status, 400);
  assert.match(refused.text, /^invalid args `active` for command `set_back_button_active`: /);
});

test("plugin calls meet the permission list", { skip }, async () => {
  const logged = await invokeInPage(page, "plugin:log|log", { level: 4, message: "e2e says hello" });
  assert.equal(logged.status, 200);
  const denied = await invokeInPage(page, "plugin:fs|write_file", { path: "/tmp/x" });
  assert.equal(denied.status, 400);
  assert.equal(denied.text, "Command plugin:fs|write_file not allowed by ACL");
  const noClipboard = await invokeInPage(page, "plugin:clipboard-manager|read_text");
  assert.equal(noClipboard.text, "The clipboard is not available in the test host");
  // The page's warning reached the core's log.
  assert.match(core.output(), /\[WARN\]\[ui\] e2e says hello/);
});

test("the page's event stream opens", { skip }, async () => {
  const opened = await page.evaluate(
    () =>
      new Promise((resolve) => {
        const source = new EventSource("/events");
        source.onopen = () => {
          source.close();
          resolve(true);
        };
        source.onerror = () => resolve(false);
      }),
  );
  assert.equal(opened, true);
});

test("requests without the token are refused", { skip }, async () => {
  const response = await fetch(`${core.origin}/ipc/get_user_context`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: "{}",
  });
  assert.equal(response.status, 403);
  const page403 = await fetch(`${core.origin}/`);
  assert.equal(page403.status, 403);
});

test("a page of another origin cannot call commands through the cookie", { skip }, async () => {
  // Another port of 127.0.0.1 is the same site, so the SameSite cookie goes
  // along: only the host's own checks stand between such a page and the core.
  const other = createServer((_, response) => {
    response.writeHead(200, { "Content-Type": "text/html" });
    response.end("<!doctype html><title>elsewhere</title>");
  });
  await new Promise((resolve) => other.listen(0, "127.0.0.1", resolve));
  try {
    const foreign = await page.context().newPage();
    await foreign.goto(`http://127.0.0.1:${other.address().port}/`);
    // The signed-in context that a forged call with no arguments would reset.
    await invokeInPage(page, "set_user_context", { userId: "user-7" });
    const outcomes = await foreign.evaluate(async (origin) => {
      const attempts = [
        { mode: "no-cors" },
        { mode: "no-cors", body: '{"userId":"forged"}' },
        { mode: "no-cors", headers: { "Content-Type": "text/plain" }, body: '{"userId":"forged"}' },
        { mode: "cors", headers: { "Content-Type": "application/json" }, body: '{"userId":"forged"}' },
      ];
      const seen = [];
      for (const attempt of attempts) {
        try {
          const response = await fetch(`${origin}/ipc/set_user_context`, { method: "POST", credentials: "include", ...attempt });
          seen.push(response.type === "opaque" ? "opaque" : response.status);
        } catch {
          seen.push("blocked");
        }
      }
      return seen;
    }, core.origin);
    await foreign.close();
    const context = JSON.parse((await invokeInPage(page, "get_user_context")).text);
    await invokeInPage(page, "set_user_context", { userId: null });
    assert.equal(context, "user-7", `attempts: ${outcomes}`);
  } finally {
    await new Promise((resolve) => other.close(resolve));
  }
});

test("a restart keeps the data root and issues a new token", { skip }, async () => {
  const oldToken = core.token;
  await core.restart();
  assert.notEqual(core.token, oldToken);
  const fresh = await openApp(browser, core);
  assert.equal(JSON.parse((await invokeInPage(fresh, "get_user_context")).text), "local");
  await fresh.context().close();
  page = await openApp(browser, core);
});

test("an event emitted through the shell reaches the page's event stream", { skip }, async () => {
  const received = await page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const source = new EventSource("/events");
        const timer = setTimeout(() => reject(new Error("no event arrived")), 10_000);
        source.onmessage = (message) => {
          clearTimeout(timer);
          source.close();
          resolve(JSON.parse(message.data));
        };
        source.onopen = () =>
          fetch("/ipc/" + encodeURIComponent("plugin:event|emit"), {
            method: "POST",
            headers: { "Content-Type": "application/json" },
            body: JSON.stringify({ event: "sync-progress", payload: { phase: "pull", current: 1, total: 2 } }),
          });
      }),
  );
  assert.deepEqual(received, { event: "sync-progress", payload: { phase: "pull", current: 1, total: 2 } });
});
