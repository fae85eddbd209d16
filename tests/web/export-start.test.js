// The export's movie starts at once in a browser that holds sound back until
// the reader's first click or key (Chromium's own default, no autoplay
// switch): it plays muted with one overlay at most, and that input brings
// its sound. A browser that lets sound play has it from the start.
//
//   node --test export-start.test.js   (environment as export.test.js)
"use strict";

const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const harness = require("./harness");
const { env, paperShare, screenshotUntil, exportBook, serve } = harness;

let temp, server, holdingBrowser, playingBrowser;

test.before(async () => {
  harness.checkEnvironment(["tool", "sampleBook"]);
  temp = fs.mkdtempSync(path.join(os.tmpdir(), "leafdeck-start-"));
  exportBook(env.sampleBook, path.join(temp, "sample"));
  server = await serve(path.join(temp, "sample"));
  holdingBrowser = await harness.launchBrowser({ autoplay: false });
  playingBrowser = await harness.launchBrowser();
});

test.after(async () => {
  if (holdingBrowser) await holdingBrowser.close();
  if (playingBrowser) await playingBrowser.close();
  if (server) server.stop();
  if (temp) fs.rmSync(temp, { recursive: true, force: true });
});

// The page with every audio context it makes kept in sight.
async function openWatched(browser) {
  const page = await (await browser.createBrowserContext()).newPage();
  await page.setViewport({ width: 1280, height: 800 });
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.errors = errors;
  await page.evaluateOnNewDocument(() => {
    const Native = window.AudioContext;
    window.audioContexts = [];
    window.AudioContext = class extends Native {
      constructor(...args) {
        super(...args);
        window.audioContexts.push(this);
      }
    };
  });
  await page.goto(server.url, { waitUntil: "load" });
  return page;
}

// An expression's value in the page, evaluated as no input: puppeteer's
// own evaluate counts as the reader's gesture, which would let sound play.
async function inPage(page, expression) {
  if (!page.quietSession) page.quietSession = await page.createCDPSession();
  const { result, exceptionDetails } = await page.quietSession.send("Runtime.evaluate",
    { expression, returnByValue: true, awaitPromise: true, userGesture: false });
  if (exceptionDetails) throw new Error(expression + ": " + exceptionDetails.text);
  return result.value;
}

// Asked again until it holds (or the time is up).
async function untilInPage(page, expression, timeout) {
  const end = Date.now() + timeout;
  while (!(await inPage(page, expression))) {
    if (Date.now() > end) assert.fail("never held: " + expression);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// What the emulator says through its API.
const playerState = (page) => inPage(page, `(() => {
  const element = document.getElementById("player");
  const api = element && typeof element.ruffle === "function" ? element.ruffle() : null;
  return api ? { playing: api.isPlaying, volume: api.volume } : null;
})()`);

// The overlays shown over the movie, by their ids: the page's own (what it
// lays over the stage, but for its "Pages" link in the corner) and the
// emulator's (in its shadow DOM).
const overlaysShown = (page) => inPage(page, `(() => {
  const shown = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== "hidden";
  const ours = [...document.body.querySelectorAll("*")].filter((e) => !e.closest("#stage") &&
    e.id !== "to-pages" && ["fixed", "absolute"].includes(getComputedStyle(e).position));
  const root = document.getElementById("player").shadowRoot;
  const emulators = [...root.querySelectorAll(
    "#play-button, #unmute-overlay, #splash-screen, .modal, #message-overlay, #panic, #context-menu-overlay")];
  return [...ours, ...emulators].filter(shown).map((e) => e.id || e.className);
})()`);

// The states of the audio contexts still open (the page's probe is closed).
const audioStates = (page) => inPage(page,
  "window.audioContexts.map((c) => c.state).filter((s) => s !== 'closed')");

const soundState = (page) => inPage(page, "document.documentElement.dataset.sound || null");

// The movie has drawn its first page: paper in the middle of the stage.
async function movieShown(page, name) {
  await untilInPage(page, `(() => {
    const element = document.getElementById("player");
    return !!element && typeof element.ruffle === "function" && element.ruffle().isPlaying;
  })()`, 30000);
  const paper = { x: 400, y: 600, width: 480, height: 130 };
  const png = await screenshotUntil(page, name, (shot) => paperShare(shot, paper) > 0.8);
  assert.ok(paperShare(png, paper) > 0.8, "the movie shows a page before any input");
}

const inputs = [
  ["a click on the movie", async (page) => page.mouse.click(900, 400)],
  // Escape gives no right to sound; the key after it does.
  ["a key", async (page) => {
    await page.keyboard.press("Escape");
    assert.strictEqual(await soundState(page), "held");
    await page.keyboard.press("KeyA");
  }],
];

for (const [name, give] of inputs) {
  test("where sound waits for input the movie plays muted under one hint, and " + name + " brings its sound",
    async () => {
      const page = await openWatched(holdingBrowser);
      await movieShown(page, "export-start-held");
      assert.strictEqual(await soundState(page), "held");
      assert.deepStrictEqual(await playerState(page), { playing: true, volume: 0 });
      assert.deepStrictEqual(await overlaysShown(page), ["sound-hint"]);
      assert.ok((await audioStates(page)).includes("suspended"), "the emulator's audio waits: " +
        (await audioStates(page)));

      await give(page);
      await untilInPage(page, "document.documentElement.dataset.sound === 'on'", 5000);
      await untilInPage(page, "window.audioContexts.every((c) => c.state !== 'suspended')", 5000)
        .catch(async () => assert.fail("audio still held: " + (await audioStates(page))));
      assert.deepStrictEqual(await playerState(page), { playing: true, volume: 1 });
      assert.deepStrictEqual(await overlaysShown(page), []);
      assert.ok((await audioStates(page)).includes("running"));
      assert.deepStrictEqual(page.errors, []);
      await page.close();
    });
}

test("where sound may play the movie has it from the start, with no overlay", async () => {
  const page = await openWatched(playingBrowser);
  await movieShown(page, "export-start-playing");
  assert.deepStrictEqual(await playerState(page), { playing: true, volume: 1 });
  assert.deepStrictEqual(await overlaysShown(page), []);
  assert.strictEqual(await soundState(page), null);
  assert.deepStrictEqual(await audioStates(page), ["running"]);
  await page.close();
});
