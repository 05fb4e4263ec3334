// End-to-end test of the account flows in Chromium against the real core and
// the local backend, with the session kept in a real keyring: password
// sign-in (a refusal first), the session restored after a restart of the core
// on the same data root, and sign-out with its clean-up of the user's folder.
// Run: node --test e2e/signin.e2e.mjs
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { findBinary, invokeInPage, launchBrowser, openApp, startCore } from "./harness.mjs";
import { startLocalBackend } from "./cloud.mjs";
import { pollUntil, watchPageErrors } from "./boardPage.mjs";

const skip = !findBinary() && "no plixta executable built";
const EMAIL = "ann@example.com";
const PASSWORD = "CorrectHorse12";
const env = { backend: undefined, core: undefined, browser: undefined, userId: undefined };

before(async () => {
  if (skip) return;
  env.backend = await startLocalBackend();
  env.core = await startCore({ env: env.backend.env });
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
  await page.getByRole("button", { name: "User menu" }).waitFor();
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
  const own = [...(await readIndex(userFolder())), ...(await readIndex(join(env.core.dataRoot, "local")))].map((b) => b.name);
  assert.deepEqual(own, ["Mine"]);
  assert.deepEqual(errors, []);
});
