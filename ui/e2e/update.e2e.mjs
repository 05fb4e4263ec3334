// Signed updates end to end: the test host runs with a key pair made here, a
// loopback server publishes the manifest and the package, and the install
// replaces a copy of the executable in a temporary folder. The restart is
// recorded by the test host ("Plixta restart requested").
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createHash, generateKeyPairSync, randomBytes, sign } from "node:crypto";
import { createServer } from "node:http";
import { copyFile, mkdtemp, readdir, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { findBinary, launchBrowser, openApp, startCore } from "./harness.mjs";

const b64 = (bytes) => Buffer.from(bytes).toString("base64");

/** A minisign key pair in the forms the updater reads (base64 of the files' texts). */
function makeKeyPair() {
  const { publicKey, privateKey } = generateKeyPairSync("ed25519");
  const raw = Buffer.from(publicKey.export({ format: "jwk" }).x, "base64url");
  const id = randomBytes(8);
  const keyFile = `untrusted comment: minisign public key ${Buffer.from(id).reverse().toString("hex").toUpperCase()}\n${b64(Buffer.concat([Buffer.from("Ed"), id, raw]))}\n`;
  return {
    setting: b64(keyFile),
    /** The manifest's signature of `bytes` (prehashed with BLAKE2b-512). */
    signature(bytes) {
      const digest = createHash("blake2b512").update(bytes).digest();
      const signature = sign(null, digest, privateKey);
      const trusted = "timestamp:1765800000\tfile:plixta";
      const global = sign(null, Buffer.concat([signature, Buffer.from(trusted)]), privateKey);
      const file = `untrusted comment: signature from minisign secret key\n${b64(Buffer.concat([Buffer.from("ED"), id, signature]))}\ntrusted comment: ${trusted}\n${b64(global)}\n`;
      return b64(file);
    },
  };
}

const platform = process.arch === "arm64" ? "linux-aarch64" : "linux-x86_64";
const key = makeKeyPair();
const published = { manifest: null, package: Buffer.alloc(0), truncate: false };
let server;
let base;
let core;
let browser;
let folder;
let target;
const binary = findBinary();
const skip = !binary && "no plixta executable built";

function publish({ version = "9.9.9", bytes, signature, truncate = false, forPlatform = platform }) {
  published.package = bytes;
  published.truncate = truncate;
  published.manifest = JSON.stringify({
    version,
    notes: "Sharper pictures -> faster boards <3",
    pub_date: "2026-12-15T12:00:00Z",
    platforms: { [forPlatform]: { url: `${base}/plixta-${version}`, signature } },
  });
}

before(async () => {
  if (skip) return;
  server = createServer((request, response) => {
    if (request.url === "/releases/latest.json") {
      response.writeHead(200, { "Content-Type": "application/json" });
      return response.end(published.manifest);
    }
    if (request.url?.startsWith("/plixta-")) {
      const bytes = published.package;
      if (published.truncate) {
        // The connection breaks off half-way through the announced length.
        response.writeHead(200, { "Content-Type": "application/octet-stream", "Content-Length": bytes.length });
        response.write(bytes.subarray(0, bytes.length >> 1), () => response.socket?.destroy());
        return;
      }
      response.writeHead(200, { "Content-Type": "application/octet-stream", "Content-Length": bytes.length });
      return response.end(bytes);
    }
    response.writeHead(404).end();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${server.address().port}`;
  folder = await mkdtemp(join(tmpdir(), "plixta-update-"));
  target = join(folder, "plixta");
  await copyFile(binary, target);
  core = await startCore({
    args: ["--update-public-key", key.setting, "--update-endpoint", `${base}/releases/latest.json`, "--update-install-target", target, "--record-restart"],
  });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await core?.stop();
  await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
  if (folder) await rm(folder, { recursive: true, force: true });
});

async function openWithUpdate() {
  const page = await openApp(browser, core, { context: { viewport: { width: 1280, height: 800 } } });
  const card = page.getByTestId("update-available");
  await card.waitFor();
  return { page, card };
}

test("an update found on launch shows its card with versions and notes", { skip }, async () => {
  const bytes = Buffer.from("the next executable, not installed by this test");
  publish({ bytes, signature: key.signature(bytes) });
  const { page, card } = await openWithUpdate();
  assert.match(await card.innerText(), /Update Available: v9\.9\.9/);
  assert.match(await card.innerText(), /Current version: v0\.8\.11/);
  assert.match(await card.innerText(), /Sharper pictures -> faster boards <3/);
  await card.getByRole("button", { name: "Later" }).click();
  await page.getByTestId("update-notice").waitFor({ state: "detached" });
  await page.context().close();
});

test("a package whose signature is for other bytes is refused and nothing is installed", { skip }, async () => {
  const before = await readFile(target);
  publish({ bytes: Buffer.from("a tampered executable"), signature: key.signature(Buffer.from("the signed executable")) });
  const { page, card } = await openWithUpdate();
  await card.getByRole("button", { name: "Update Now" }).click();
  const error = page.getByTestId("update-error");
  await error.waitFor();
  assert.match(await error.innerText(), /Update verification failed\. The update signature could not be verified\./);
  await page.getByTestId("update-available").waitFor();
  assert.ok((await readFile(target)).equals(before), "the executable is unchanged");
  assert.deepEqual(await readdir(folder), ["plixta"], "nothing is left beside it");
  assert.doesNotMatch(core.output(), /Plixta restart requested/);
  await page.context().close();
});

test("a download that breaks off is refused and nothing is installed", { skip }, async () => {
  const before = await readFile(target);
  const bytes = randomBytes(200_000);
  publish({ bytes, signature: key.signature(bytes), truncate: true });
  const { page, card } = await openWithUpdate();
  await card.getByRole("button", { name: "Update Now" }).click();
  const error = page.getByTestId("update-error");
  await error.waitFor();
  assert.match(await error.innerText(), /Download failed\. Please check your internet connection and try again\./);
  assert.ok((await readFile(target)).equals(before));
  assert.deepEqual(await readdir(folder), ["plixta"]);
  await page.context().close();
});

test("a manifest without this platform is a failed manual check, and nothing is offered", { skip }, async () => {
  const bytes = Buffer.from("a package for another system");
  publish({ bytes, signature: key.signature(bytes), forPlatform: "darwin-aarch64" });
  const page = await openApp(browser, core, { context: { viewport: { width: 1280, height: 800 } } });
  await page.getByTestId("check-for-updates").click();
  const error = page.getByTestId("update-error");
  await error.waitFor();
  assert.match(await error.innerText(), new RegExp(`The update manifest has no package for the platform ${platform}`));
  const toast = page.locator("[data-sonner-toast][data-type=error]");
  await toast.waitFor();
  assert.match(await toast.innerText(), /Update Check Failed[\s\S]*An error occurred: The update manifest has no package/);
  assert.equal(await page.getByTestId("update-available").count(), 0);
  await page.context().close();
});

test("a package signed by the release key replaces the executable and restarts", { skip }, async () => {
  const bytes = Buffer.concat([Buffer.from("#!/bin/sh\necho new plixta\n"), randomBytes(300_000)]);
  publish({ bytes, signature: key.signature(bytes) });
  const { page, card } = await openWithUpdate();
  await card.getByRole("button", { name: "Update Now" }).click();
  const deadline = Date.now() + 15_000;
  while (!/Plixta restart requested/.test(core.output()) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
  assert.match(core.output(), /Plixta restart requested/);
  assert.ok((await readFile(target)).equals(bytes), "the executable is the signed package");
  assert.deepEqual(await readdir(folder), ["plixta"]);
  await page.context().close();
});
