// End-to-end test of the account flows in Chromium against the real core and
// the local backend, with the session kept in a real keyring: a sign-up that
// waits for confirmation, password sign-in (a refusal first), the session
// restored after a restart of the core on the same data root, sign-out with
// its clean-up of the user's folder, the Google sign-in through a browser
// script (refused, cancelled, then completed, and ended by a reload of the
// page), a sign-up that signs in, a
// refresh without a verdict retried when the window comes online, and a
// start without a credential store.
// Run: node --test e2e/signin.e2e.mjs
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { findBinary, invokeInPage, launchBrowser, newAppContext, openApp, startCore } from "./harness.mjs";
import { startLocalBackend } from "./cloud.mjs";
import { pollUntil, watchPageErrors } from "./boardPage.mjs";

const skip = !findBinary() && "no plixta executable built";
const EMAIL = "ann@example.com";
const PASSWORD = "CorrectHorse12";
const env = { backend: undefined, core: undefined, browser: undefined, userId: undefined };

before(async () => {
  if (skip) return;
  env.backend = await startLocalBackend();
  // The "browser" follows the authorize redirect with curl, back to the core's loopback listener.
  const browser = fileURLToPath(new URL("../../tests/cloud/follow-authorize", import.meta.url));
  env.core = await startCore({ env: { ...env.backend.env, BROWSER: browser } });
  env.browser = await launchBrowser();
  env.userId = (await env.backend.control("POST", "/users", { email: EMAIL, password: PASSWORD, confirmed: true })).id;
});
after(async () => {
  await env.browser?.close();
  await env.core?.stop();
  await env.backend?.stop();
});

async function open() {
  const page = await openApp(env.browser, env.core, { context: { viewport: { width: 1280, height: 800 } } });
  const errors = watchPageErrors(page);
  await page.getByTestId("sidebar").waitFor();
  return { page, errors };
}

const userFolder = () => join(env.core.dataRoot, "users", env.userId);
const readIndex = async (folder) => (existsSync(join(folder, "boards.json")) ? JSON.parse(await readFile(join(folder, "boards.json"), "utf8")).boards : []);
const sidebarNames = (page) => page.locator('[data-testid="board-row"] [aria-label^="Select board "]').allTextContents();

async function answer(page, name, args) {
  const reply = await invokeInPage(page, name, args);
  assert.equal(reply.status, 200, `${name}: ${reply.text}`);
  return JSON.parse(reply.text);
}

async function openSignIn(page) {
  await page.getByRole("button", { name: "Enable Cloud Sync" }).click();
  const dialog = page.getByTestId("sign-in-dialog");
  await dialog.getByRole("heading", { name: "Sign in to sync" }).waitFor();
  return dialog;
}

async function signUp(dialog, email, password) {
  await dialog.getByRole("tab", { name: "Sign Up" }).click();
  await dialog.getByLabel("Email *").fill(email);
  await dialog.getByLabel("Password *", { exact: true }).fill(password);
  await dialog.getByLabel("Confirm Password *").fill(password);
  await dialog.getByRole("button", { name: "Sign up", exact: true }).click();
}

async function signOutFromMenu(page) {
  await page.getByRole("button", { name: "User menu" }).click();
  await page.getByRole("menuitem", { name: "Sign out" }).click();
  await page.getByRole("button", { name: "Enable Cloud Sync" }).waitFor();
}

test("a sign-up that waits for confirmation shows where the mail went and stays signed out", { skip }, async () => {
  await env.backend.control("PATCH", "/settings", { autoConfirmSignups: false });
  try {
    const { page, errors } = await open();
    const dialog = await openSignIn(page);
    await signUp(dialog, "bob@example.com", "short");
    await dialog.getByText("Password must be at least 12 characters").waitFor();
    await signUp(dialog, " bob@example.com ", "GoodPassword12");
    await dialog.getByRole("heading", { name: "Confirm your email" }).waitFor();
    assert.equal(await dialog.locator("strong").textContent(), "bob@example.com");
    await dialog.getByRole("button", { name: "Stay local" }).click();
    await page.getByRole("button", { name: "Enable Cloud Sync" }).waitFor();
    assert.deepEqual(await answer(page, "get_auth_status", {}), { isAuthenticated: false, needsRefresh: false });
    assert.deepEqual(errors, []);
  } finally {
    await env.backend.control("PATCH", "/settings", { autoConfirmSignups: true });
  }
});

async function signInWithPassword(dialog, email, password) {
  await dialog.getByLabel("Email *").fill(email);
  await dialog.getByLabel("Password *").fill(password);
  await dialog.getByRole("button", { name: "Sign in", exact: true }).click();
}

test("a refused password sign-in says why: unconfirmed address, rate limit, server failure, no connection", { skip }, async () => {
  await env.backend.control("POST", "/users", { email: "dan@example.com", password: PASSWORD, confirmed: false });
  const { page, errors } = await open();
  const dialog = await openSignIn(page);
  const cases = [
    ["dan@example.com", null, "Please check your email to confirm your account"],
    [EMAIL, { status: 429, body: { error_code: "over_request_rate_limit", msg: "Request rate limit reached" } }, "Too many attempts. Please try again in a few minutes."],
    [EMAIL, { status: 500, body: "upstream failed" }, "The authentication server could not complete the request. Please try again."],
    [EMAIL, { drop: true }, "Could not reach the authentication server. Check your connection and try again."],
  ];
  try {
    for (const [email, fault, shown] of cases) {
      if (fault) await env.backend.control("POST", "/faults", { path: "/auth/v1/token", times: 1, ...fault });
      await signInWithPassword(dialog, email, PASSWORD);
      await dialog.getByRole("alert").filter({ hasText: shown }).waitFor();
      await dialog.getByRole("button", { name: "Sign in", exact: true }).waitFor();
    }
  } finally {
    await env.backend.control("DELETE", "/faults");
  }
  assert.deepEqual(await answer(page, "get_auth_status", {}), { isAuthenticated: false, needsRefresh: false });
  await dialog.getByRole("button", { name: "Stay local" }).click();
  assert.deepEqual(errors, []);
});

test("password sign-in: a refusal is shown, then the session is handed over", { skip }, async () => {
  const { page, errors } = await open();
  await page.getByRole("button", { name: "Enable Cloud Sync" }).click();
  const dialog = page.getByTestId("sign-in-dialog");
  await dialog.getByRole("heading", { name: "Sign in to sync" }).waitFor();

  await dialog.getByLabel("Email *").fill(`  ${EMAIL}  `);
  await dialog.getByLabel("Password *").fill("WrongHorse12");
  await dialog.getByRole("button", { name: "Sign in", exact: true }).click();
  await dialog.getByRole("alert").filter({ hasText: "Invalid email or password" }).waitFor();

  await dialog.getByLabel("Password *").fill(PASSWORD);
  await dialog.getByRole("button", { name: "Sign in", exact: true }).click();
  await dialog.waitFor({ state: "detached" });
  await page.getByRole("button", { name: "User menu" }).waitFor();
  assert.equal(await page.getByRole("button", { name: "User menu" }).textContent(), "A");

  const status = await answer(page, "get_auth_status", {});
  assert.deepEqual(status, { isAuthenticated: true, userId: env.userId, email: EMAIL, needsRefresh: false });
  // Boards made now live in the user's own folder.
  await answer(page, "create_board", { name: "Mine" });
  assert.deepEqual((await readIndex(userFolder())).map((b) => b.name), ["Mine"]);
  assert.deepEqual(errors, []);
});

test("a restarted core restores the session and shows the user's boards", { skip }, async () => {
  await env.core.restart();
  const { page, errors } = await open();
  await page.getByRole("button", { name: "User menu" }).click();
  await page.getByRole("menu").getByText(EMAIL, { exact: true }).waitFor();
  await page.keyboard.press("Escape");
  await pollUntil(async () => (await sidebarNames(page)).includes("Mine"));
  assert.deepEqual(await sidebarNames(page), ["Mine"]);
  assert.deepEqual(errors, []);
});

test("sign-out releases the session, removes other accounts' boards and says so", { skip }, async () => {
  const { page, errors } = await open();
  await page.getByRole("button", { name: "User menu" }).waitFor();
  // A board synced in from someone else's account, as the sync leaves it.
  const theirs = await answer(page, "create_board", { name: "Theirs" });
  const indexPath = join(userFolder(), "boards.json");
  const index = JSON.parse(await readFile(indexPath, "utf8"));
  for (const board of index.boards) board.userId = board.id === theirs.id ? "someone-else" : env.userId;
  await writeFile(indexPath, JSON.stringify(index, null, 2));

  await page.getByRole("button", { name: "User menu" }).click();
  await page.getByRole("menuitem", { name: "Sign out" }).click();
  await page.getByText("1 shared board was removed from this device.").waitFor();
  await page.getByText("Theirs. Boards shared with you are only available while you are signed in.").waitFor();
  await page.getByRole("button", { name: "Enable Cloud Sync" }).waitFor();

  assert.deepEqual(await answer(page, "get_auth_status", {}), { isAuthenticated: false, needsRefresh: false });
  assert.equal(existsSync(join(userFolder(), "boards", `board-${theirs.id}.json`)), false);
  // The user's own board was released to local/, still marked as theirs; nothing stays behind.
  assert.deepEqual(await readIndex(userFolder()), []);
  const local = await readIndex(join(env.core.dataRoot, "local"));
  assert.deepEqual(local.map((b) => [b.name, b.userId]), [["Mine", env.userId]]);
  await pollUntil(async () => (await sidebarNames(page)).includes("Mine"));
  assert.deepEqual(await sidebarNames(page), ["Mine"]);
  assert.deepEqual(errors, []);
});

test("Google sign-in: a refusal and a cancel leave no session, then the browser round trip signs in", { skip }, async () => {
  const { page, errors } = await open();
  const dialog = await openSignIn(page);
  const google = dialog.getByRole("button", { name: "Continue with Google" });

  await env.backend.control("POST", "/oauth", { error: "access_denied" });
  await google.click();
  await dialog.getByRole("alert").filter({ hasText: "Sign-in was cancelled." }).waitFor();
  await google.waitFor();

  // A browser that does not come back: the wait shows, and "Cancel" ends it.
  await env.backend.control("POST", "/oauth", { email: EMAIL });
  await env.backend.control("POST", "/faults", { path: "/auth/v1/authorize", delayMs: 20_000, times: 1 });
  await google.click();
  await dialog.getByRole("status").filter({ hasText: "Finish signing in with Google in your browser…" }).waitFor();
  await dialog.getByRole("button", { name: "Cancel" }).click();
  await google.waitFor();
  assert.deepEqual(await answer(page, "get_auth_status", {}), { isAuthenticated: false, needsRefresh: false });
  await env.backend.control("DELETE", "/faults");

  await google.click();
  await dialog.waitFor({ state: "detached" });
  await page.getByRole("button", { name: "User menu" }).waitFor();
  assert.deepEqual(await answer(page, "get_auth_status", {}), { isAuthenticated: true, userId: env.userId, email: EMAIL, needsRefresh: false });
  await signOutFromMenu(page);
  assert.deepEqual(errors, []);
});

test("a page reloaded while a Google sign-in waits ends that sign-in in the core", { skip }, async () => {
  const cancelled = () => env.core.output().split("OAuth sign-in cancelled by user").length - 1;
  const before = cancelled();
  const { page, errors } = await open();
  const dialog = await openSignIn(page);
  await env.backend.control("POST", "/oauth", { email: EMAIL });
  await env.backend.control("POST", "/faults", { path: "/auth/v1/authorize", delayMs: 20_000, times: 1 });
  try {
    await dialog.getByRole("button", { name: "Continue with Google" }).click();
    await dialog.getByRole("status").filter({ hasText: "Finish signing in with Google in your browser…" }).waitFor();
    await page.reload();
    await page.getByRole("button", { name: "Enable Cloud Sync" }).waitFor();
    assert.ok(await pollUntil(async () => cancelled() > before, { timeoutMs: 10_000 }), "the waiting sign-in was not cancelled");
  } finally {
    await env.backend.control("DELETE", "/faults");
  }
  assert.deepEqual(await answer(page, "get_auth_status", {}), { isAuthenticated: false, needsRefresh: false });
  assert.deepEqual(errors, []);
});

test("a sign-up that the server opens a session for signs in at once", { skip }, async () => {
  const { page, errors } = await open();
  const dialog = await openSignIn(page);
  await signUp(dialog, "carol@example.com", "AnotherGood123");
  await dialog.waitFor({ state: "detached" });
  await page.getByRole("button", { name: "User menu" }).waitFor();
  assert.equal(await page.getByRole("button", { name: "User menu" }).textContent(), "C");
  const status = await answer(page, "get_auth_status", {});
  assert.equal(status.email, "carol@example.com");
  assert.notEqual(status.userId, env.userId);
  await signOutFromMenu(page);
  assert.deepEqual(errors, []);
});

test("a session whose refresh got no verdict stays signed in, and is refreshed once the window is online again", { skip }, async () => {
  // Tokens that are always due, so that every status check refreshes.
  await env.backend.control("PATCH", "/settings", { accessTokenSeconds: 120 });
  try {
    const first = await open();
    await signInWithPassword(await openSignIn(first.page), EMAIL, PASSWORD);
    await first.page.getByRole("button", { name: "User menu" }).waitFor();
    await first.page.close();

    await env.backend.control("POST", "/faults", { path: "/auth/v1/token", status: 503, body: "unavailable" });
    await env.core.restart();
    const { page, errors } = await open();
    await page.getByRole("button", { name: "User menu" }).waitFor();
    assert.deepEqual(await answer(page, "get_auth_status", {}), { isAuthenticated: true, userId: env.userId, email: EMAIL, needsRefresh: true });

    await env.backend.control("DELETE", "/faults");
    const since = (await env.backend.journal()).at(-1)?.seq ?? 0;
    await page.evaluate(() => window.dispatchEvent(new Event("online")));
    const refreshed = await pollUntil(
      async () => (await env.backend.journal()).some((r) => r.seq > since && r.path.startsWith("/auth/v1/token?grant_type=refresh_token") && r.status === 200),
      { timeoutMs: 20_000 },
    );
    assert.ok(refreshed, "no refresh after the window came online");
    await page.getByRole("button", { name: "User menu" }).waitFor();
    await signOutFromMenu(page);
    assert.deepEqual(errors, []);
  } finally {
    await env.backend.control("DELETE", "/faults");
    await env.backend.control("PATCH", "/settings", { accessTokenSeconds: 3600 });
  }
});

test("without a credential store the app starts signed out and says that secure storage is missing, once", { skip }, async () => {
  // A session bus that does not exist: every credential-store call fails at once.
  const core = await startCore({ env: { ...env.backend.env, DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent/plixta-bus" } });
  try {
    // Listening before the page loads: the start-up check may log before the load event.
    const page = await (await newAppContext(env.browser, { context: { viewport: { width: 1280, height: 800 } } })).newPage();
    const errors = watchPageErrors(page);
    const logged = [];
    page.on("console", (message) => message.text().includes("[useDesktopAuth]") && logged.push(message.text()));
    await page.goto(core.url);
    await page.getByTestId("sidebar").waitFor();
    await page.getByText("Secure storage is unavailable. On Linux, install gnome-keyring or KWallet to enable cloud sync.").waitFor();
    await page.getByRole("button", { name: "Enable Cloud Sync" }).waitFor();
    assert.equal(await page.getByText("Your session has expired. Please sign in again.").count(), 0);
    await pollUntil(async () => logged.length > 0);
    assert.equal(logged.length, 1);
    assert.match(logged[0], /\[ERROR\] \[useDesktopAuth\] checkAuthStatus failed: .*PLATFORM_KEYRING_UNAVAILABLE/);
    // The page's error reaches the core's log too, its text unchanged.
    const inCoreLog = /\[useDesktopAuth\] checkAuthStatus failed: "CoreError: PLATFORM_KEYRING_UNAVAILABLE/;
    assert.ok(await pollUntil(() => inCoreLog.test(core.output()), { timeoutMs: 15000 }), core.output());
    assert.deepEqual(errors, []);
  } finally {
    await core.stop();
  }
});
