// End-to-end tests of the chrome around the board in Chromium against the
// real core: the footer's zoom, grid and pin controls, the header's help
// menu with a toast that keeps clear of the header, the getting-started
// checklist and a tip, and what keeps clear of the element toolbar (the
// fitted view, a note's refusal). Run: node --test e2e/chrome.e2e.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { deflateSync } from "node:zlib";
import { invokeInPage, openApp, startCore } from "./harness.mjs";
import { boardCanvas, createAt, createBoardInSidebar, dragWorld, openPage, waitForBoardFile, withCoreAndBrowser, worldToScreen } from "./boardPage.mjs";

const app = withCoreAndBrowser();
const open = () => openPage(app, { viewport: { width: 1280, height: 800 } });

const percent = (page) => page.getByTestId("zoom-percent").innerText();
const disabled = async (locator) => (await locator.getAttribute("aria-disabled")) === "true";

test("the footer's zoom and grid controls drive the open board's view", { skip: app.skip }, async () => {
  const { page, errors } = await open();
  await createBoardInSidebar(page, "Footer");
  const footer = page.getByTestId("app-footer");
  await footer.waitFor();
  assert.equal(await page.getByTestId("item-count").innerText(), "0 items");
  const fit = page.getByTestId("zoom-fit");
  const reset = page.getByTestId("zoom-reset");
  assert.equal(await percent(page), "100%");
  assert.ok(await disabled(fit), "an empty board at the origin is fitted");
  assert.ok(await disabled(reset));

  await page.getByTestId("zoom-in").click();
  await page.getByTestId("zoom-in").click();
  assert.equal(await percent(page), "144%");
  assert.equal(await page.getByTestId("zoom-in").getAttribute("aria-label"), "Zoom in (current: 144%)");
  assert.ok(!(await disabled(reset)));
  await page.getByTestId("zoom-out").click();
  assert.equal(await percent(page), "120%");
  await reset.click();
  assert.equal(await percent(page), "100%");
  assert.ok(await disabled(reset));
  // A disabled button ignores presses.
  await page.getByTestId("zoom-in").click();
  await fit.click();
  assert.equal(await percent(page), "100%");

  const grid = page.getByRole("button", { name: "Toggle grid visibility" });
  const before = await grid.getAttribute("aria-pressed");
  await grid.click();
  const after = await grid.getAttribute("aria-pressed");
  assert.notEqual(after, before);
  assert.equal(await grid.innerText(), after === "true" ? "Grid: 20px" : "Grid: off");
  await grid.click();
  assert.equal(await grid.getAttribute("aria-pressed"), before);
  assert.deepEqual(errors, []);
  await page.context().close();
});

test("the test host has no window to keep on top: the pin is dimmed and says so", { skip: app.skip }, async () => {
  const { page, errors } = await open();
  assert.deepEqual(JSON.parse((await invokeInPage(page, "get_window_pin_support")).text), { supported: false, reason: "no-window" });
  await createBoardInSidebar(page, "Unpinnable");
  const pin = page.getByTestId("window-pin");
  await page.waitForFunction(() => document.querySelector('[data-testid="window-pin"]')?.getAttribute("aria-disabled") === "true");
  assert.equal(await pin.getAttribute("aria-pressed"), "false");
  // Marked disabled for assistive technology only: a press still explains.
  await pin.click({ force: true });
  await page.locator("[data-sonner-toast]", { hasText: "Keeping the window on top is not available here" }).waitFor();
  await page.keyboard.press("Control+Shift+P");
  assert.equal(await pin.getAttribute("aria-pressed"), "false");
  assert.equal(await page.evaluate(() => localStorage.getItem("plixta-window-pin")), null, "nothing is stored");
  assert.deepEqual(errors, []);
  await page.context().close();
});

test("the window pin is kept across a reload", { skip: app.skip }, async () => {
  const { page } = await open();
  // A host with a window answers that it can be kept on top; the window call itself reaches the core.
  await page.route("**/ipc/get_window_pin_support", (route) =>
    route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ supported: true, reason: null }) }),
  );
  await page.reload();
  await createBoardInSidebar(page, "Pinned");
  const pin = page.getByRole("button", { name: "Keep window on top" });
  await pin.waitFor();
  await page.waitForFunction(() => document.querySelector('[data-testid="window-pin"]')?.getAttribute("aria-disabled") !== "true");
  assert.equal(await pin.getAttribute("aria-pressed"), "false");
  await pin.click();
  await page.waitForFunction(() => document.querySelector('[data-testid="window-pin"]')?.getAttribute("aria-pressed") === "true");
  assert.equal(await page.evaluate(() => localStorage.getItem("plixta-window-pin")), "true");

  await page.reload();
  await page.getByTestId("app-footer").waitFor();
  await page.waitForFunction(() => document.querySelector('[data-testid="window-pin"]')?.getAttribute("aria-pressed") === "true");
  // Ctrl+Shift+P unpins, also from inside a text field.
  await page.keyboard.press("Control+Shift+P");
  await page.waitForFunction(() => document.querySelector('[data-testid="window-pin"]')?.getAttribute("aria-pressed") === "false");
  assert.equal(await page.evaluate(() => localStorage.getItem("plixta-window-pin")), "false");

  // Anything but "true" is not pinned at start.
  await page.evaluate(() => localStorage.setItem("plixta-window-pin", "TRUE"));
  await page.reload();
  await page.getByTestId("app-footer").waitFor();
  await page.waitForFunction(() => document.querySelector('[data-testid="window-pin"]')?.getAttribute("aria-disabled") !== "true");
  assert.equal(await pin.getAttribute("aria-pressed"), "false");
  await page.context().close();
});

test("the help menu opens the keyboard shortcuts and replays the tips", { skip: app.skip }, async () => {
  const { page, errors } = await open();
  const help = page.getByRole("button", { name: "Help", exact: true });
  await help.click();
  await page.getByRole("menuitem", { name: "Keyboard shortcuts" }).click();
  const dialog = page.getByRole("dialog", { name: "Keyboard Shortcuts" });
  await dialog.waitFor();
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "detached" });
  await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Help");

  await help.click();
  await page.getByRole("menuitem", { name: "Getting started" }).waitFor();
  await page.getByRole("menuitem", { name: "Replay tips" }).click();
  await page.getByText("Tips will show again as you work.").waitFor();
  // Once in place the toast sits below the header, and the header's controls stay under the pointer.
  await page.waitForFunction(() => {
    const toast = document.querySelector("[data-sonner-toast]")?.getBoundingClientRect();
    const header = document.querySelector('[data-testid="header"]')?.getBoundingClientRect();
    const reachable = (control) => {
      const r = control?.getBoundingClientRect();
      return !!r && control.contains(document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2));
    };
    return !!toast && !!header && toast.top >= header.bottom && reachable(document.querySelector('[aria-label="Help"]')) && reachable(document.querySelector('[data-testid="enable-cloud-sync"]'));
  });
  await help.click();
  await page.getByRole("menuitem", { name: "Keyboard shortcuts" }).waitFor();
  await page.keyboard.press("Escape");
  const hints = await page.evaluate(() => JSON.parse(localStorage.getItem("plixta-onboarding-state")).hintsSeen);
  assert.deepEqual(hints, { arrange: false, tidy: false, navigate: false, "add-search": false });
  assert.deepEqual(errors, []);
  await page.context().close();
});

// A small solid PNG made here (zlib-compressed rows of one colour).
function solidPng(width, height) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type), data]);
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.concat([Buffer.from([0]), Buffer.alloc(width * 3, 0xc0)]);
  const pixels = deflateSync(Buffer.concat(Array.from({ length: height }, () => row)));
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", header), chunk("IDAT", pixels), chunk("IEND", Buffer.alloc(0))]);
}

test("on a first run the checklist shows, and the first image's tip takes its turn", { skip: app.skip }, async () => {
  const core = await startCore();
  try {
    const page = await openApp(app.browser, core, { onboarding: null, context: { viewport: { width: 1280, height: 800 } } });
    await page.getByRole("button", { name: "Start with an empty board" }).click();
    const list = page.getByRole("region", { name: "Getting started" });
    await list.waitFor();
    assert.match(await list.innerText(), /1 of 5/);

    await page.getByTestId("toolbar-image-input").setInputFiles({ name: "grey.png", mimeType: "image/png", buffer: solidPng(64, 48) });
    const tip = page.getByTestId("onboarding-tip");
    await tip.waitFor();
    assert.match(await tip.innerText(), /You can also paste with (Ctrl|Cmd)\+V, or drop several files\./);
    assert.equal(await list.count(), 0, "the checklist stays away while a tip shows");
    await page.keyboard.press("Escape");
    await tip.waitFor({ state: "detached" });
    await list.waitFor();
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("plixta-onboarding-state")));
    assert.equal(stored.hintsSeen["add-search"], true);
    assert.equal(stored.imageAddsByBoard[await page.locator("[data-testid=canvas-slot]").getAttribute("data-board-id")], 1);

    // Closed for good, and back from the help menu.
    await page.getByRole("button", { name: "Close the getting started list" }).click();
    await list.waitFor({ state: "detached" });
    await page.getByRole("button", { name: "Help", exact: true }).click();
    await page.getByRole("menuitem", { name: "Getting started" }).click();
    await list.waitFor();
    await page.context().close();
  } finally {
    await core.stop();
  }
});

test("fitting the view keeps the content clear of the floating toolbar", { skip: app.skip }, async () => {
  // A low window, where a tenth of the canvas is less than the toolbar's height.
  const { page, errors } = await openPage(app, { viewport: { width: 1280, height: 520 } });
  const boardId = await createBoardInSidebar(page, "Fitted");
  await createAt(page, "n", -500, -150);
  await page.keyboard.press("Escape");
  await createAt(page, "n", -500, 150);
  await page.keyboard.press("Escape");
  await waitForBoardFile(app.core, boardId, (data) => data.elements.length === 2);
  // The notes' own colour, read just inside the first one's upper edge before the fit.
  const canvasBox = await boardCanvas(page).boundingBox();
  const noteColour = await page.evaluate(
    ([x, y]) => Array.from(document.querySelector('[data-testid="canvas-slot"] canvas').getContext("2d").getImageData(x, y, 1, 1).data),
    [Math.round(canvasBox.width / 2 - 400), Math.round(canvasBox.height / 2 - 147)],
  );

  await page.getByTestId("zoom-fit").click();
  // The first row of note colour in the canvas's middle column (where the fitted content is centred) lies below the toolbar.
  await page.waitForFunction(
    (colour) => {
      const canvas = document.querySelector('[data-testid="canvas-slot"] canvas');
      const toolbar = document.querySelector('[data-testid="element-toolbar"]').getBoundingClientRect();
      const rect = canvas.getBoundingClientRect();
      const column = canvas.getContext("2d").getImageData(Math.round(canvas.width / 2), 0, 1, canvas.height).data;
      for (let y = 0; y < canvas.height; y += 1) {
        if ([0, 1, 2].every((c) => column[y * 4 + c] === colour[c])) return rect.top + (y * rect.height) / canvas.height >= toolbar.bottom;
      }
      return false;
    },
    noteColour,
  );
  assert.deepEqual(errors, []);
  await page.context().close();
});

test("in a narrow window a note's refusal stays in sight above the bottom toolbar", { skip: app.skip }, async () => {
  const { page } = await openPage(app, { viewport: { width: 1280, height: 600 } });
  const boardId = await createBoardInSidebar(page, "Narrow");
  await page.setViewportSize({ width: 700, height: 600 });
  await page.locator('[data-testid="element-toolbar"][data-placement="bottom-bar"]').waitFor();
  await createAt(page, "n", -150, -100);
  const note = await waitForBoardFile(app.core, boardId, (data) => data.elements.find((e) => e.type === "note"));
  // Moved so that its lower edge ends just above the toolbar: under it there is no room for the notice.
  const toolbarTop = (await page.getByTestId("element-toolbar").boundingBox()).y;
  const canvasBox = await boardCanvas(page).boundingBox();
  const centre = [note.x + note.width / 2, note.y + note.height / 2];
  const lowered = [centre[0], toolbarTop - 10 - note.height / 2 - (canvasBox.y + canvasBox.height / 2)];
  await dragWorld(page, centre, lowered);
  const at = await worldToScreen(page, ...lowered);
  await page.mouse.dblclick(at.x, at.y);
  await page.getByTestId("note-editor").waitFor();
  await page.keyboard.type("a <b>");
  await page.getByRole("alert").filter({ hasText: "cannot contain" }).waitFor();
  await page.waitForFunction(() => {
    const notice = document.querySelector('[data-testid="refusal-notice"]');
    const toolbar = document.querySelector('[data-testid="element-toolbar"]').getBoundingClientRect();
    const discard = notice?.querySelector("button")?.getBoundingClientRect();
    if (!notice || !discard) return false;
    return notice.getBoundingClientRect().bottom <= toolbar.top && notice.contains(document.elementFromPoint(discard.x + discard.width / 2, discard.y + discard.height / 2));
  });
  await page.context().close();
});
