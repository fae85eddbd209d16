// The movie's start: the emulator's configuration, its player element, the
// fonts it draws device text with, the warm start ahead of the movie, and
// the loads of the movie itself, one after the other. What differs between
// the pages is said by setUp's options:
//   soundOnInput  a browser may hold sound back until the reader's first
//                 click or key: the movie then plays at once, muted, under
//                 one small hint, and its sound comes on with that input
//   windowMenu    a right click opens the program's window menu
//   beforeLoad()  a promise that must be kept before the movie loads
import * as bridge from "../shared/bridge.js";
import { pageFullScreen as fullScreen } from "../shared/fullscreen.js";
import * as host from "../shared/host.js";

// The emulator's configuration for a page (page-config.js). The movie
// plays even where the browser holds sound back ("on", not "auto", which
// would wait behind the play button); the emulator's own unmute notice
// never shows, the page has its own hint (soundOnInput).
function ruffleConfig(config) {
  return {
    publicPath: config.ruffleFolder,
    polyfills: false,
    autoplay: "on",
    unmuteOverlay: "hidden",
    splashScreen: false,
    contextMenu: "off",
    showSwfDownload: false,
    warnOnUnsupportedContent: false,
    allowScriptAccess: true,
    allowNetworking: "all",
    // Links reach the host as navigation requests, which it reports and never follows.
    openUrlMode: "allow",
    // Full-screen requests go to the window (fullscreen.js).
    allowFullscreen: true,
    letterbox: "off",
    scale: "showAll",
    quality: "high",
    wmode: "window",
    upgradeToHttps: false,
    favorFlash: false,
    logLevel: "warn",
    // The program chooses for each book: WebGL through wgpu, the renderer
    // that draws into bitmaps (BitmapData.draw) and applies filters, or
    // canvas, which starts sooner, for movies that need none of that.
    preferredRenderer: config.renderer,
    deviceFontRenderer: "canvas",
    // The emulator's stage is white until the movie's colour tag has run;
    // told the colour, it never draws that white.
    backgroundColor: config.background,
  };
}

// The emulator's boxes and notices (hardware acceleration, messages, its
// crash screen, play and unmute buttons) never show: a book has no use for
// them and some carry links. What they say goes to the run's log.
const hiddenParts = ".modal, #message-overlay, #panic, #splash-screen, #play-button, #unmute-overlay, " +
  "#context-menu-overlay";

let config = null;
let options = null;

function hideEmulatorSurface(element) {
  const root = element.shadowRoot;
  if (!root) return;
  const style = document.createElement("style");
  style.textContent = hiddenParts.split(", ").map((p) => p + " { display: none !important; }").join("\n");
  root.appendChild(style);
  const said = new WeakSet();
  const shown = (el) => el.matches(hiddenParts) && !el.classList.contains("hidden") &&
    !["splash-screen", "play-button", "unmute-overlay", "context-menu-overlay"].includes(el.id);
  const look = (el) => {
    if (!(el instanceof Element) || said.has(el) || !shown(el)) return;
    said.add(el);
    bridge.report("notice", el.id + ": " + el.textContent);
    // The emulator's crash screen: it cannot run this movie.
    if (el.id === "panic") bridge.send("movieEvent", "error", "the emulator cannot run this movie: " + el.textContent);
  };
  new MutationObserver((records) => {
    for (const r of records) {
      if (r.type === "attributes") look(r.target);
      for (const n of r.addedNodes || []) {
        look(n);
        if (n instanceof Element) n.querySelectorAll(hiddenParts).forEach(look);
      }
    }
  }).observe(root, { subtree: true, childList: true, attributes: true, attributeFilter: ["class"] });
}

// ---- Fonts ------------------------------------------------------------------

// Device text is drawn by the page (the emulator's canvas font renderer),
// so the Windows names in host.css reach their metric-compatible fonts.
// They are loaded before the movie starts: a glyph drawn with a fallback
// font would stay cached.
const deviceFonts = ["Arial", "Times New Roman", "Courier New", "Verdana", "Tahoma"];

function loadDeviceFonts() {
  if (!document.fonts) return Promise.resolve();
  const faces = [];
  for (const family of deviceFonts)
    for (const style of ["", "bold ", "italic ", "bold italic "])
      faces.push(document.fonts.load(style + "16px \"" + family + "\"").catch(() => []));
  return Promise.all(faces);
}

// ---- Warm start -------------------------------------------------------------

// While the book is still unpacking, the emulator fetches, compiles and
// instantiates its WebAssembly, which every player of the page shares
// from then on; the book's movie later only has to build the emulator's
// instance and load itself. A player of its own readies it, one that
// never builds an instance: the emulator asks for its font sources after
// its code is ready and before it builds anything, and this player's one
// font never arrives (the fetch guard holds it: heldFont).
let warmUpDone = null;

function warmUpFont() {
  return config.ruffleFolder + "warm-up/never-answered.ttf";
}

function warmUpReached() {
  if (warmUpDone) warmUpDone();
  return new Promise(() => {});
}

// The address the fetch guard never answers, and what it does instead.
function heldFont() {
  return { href: warmUpFont(), answer: warmUpReached };
}

function warmUp() {
  const warmer = window.RufflePlayer.newest().createPlayer();
  warmer.style.display = "none";
  document.body.appendChild(warmer);
  const ready = new Promise((resolve) => { warmUpDone = resolve; });
  const warmApi = typeof warmer.ruffle === "function" ? warmer.ruffle() : warmer;
  // The load ends only if the emulator's code cannot be had.
  const failed = warmApi.load({ data: new ArrayBuffer(0), fontSources: [warmUpFont()], splashScreen: false })
    .then(() => { throw new Error("the emulator loaded no code"); });
  return Promise.race([ready, failed]).finally(() => {
    warmUpDone = null;
    warmer.remove();
  });
}

// ---- The player -----------------------------------------------------------

let player = null;
let api = null;
// Loads of the player, one after the other: a load that starts while the
// one before it still sets up the emulator would leave two instances.
let lastLoad = Promise.resolve();
// Events of the player count only once the book's movie is on its way.
let playing = false;

function createPlayer() {
  player = window.RufflePlayer.newest().createPlayer();
  player.id = "player";
  player.tabIndex = 0;
  fullScreen.setMovieElement(player);
  hideEmulatorSurface(player);
  document.getElementById("stage").appendChild(player);
  // Every key goes to the movie, as it went to the Flash control. The
  // emulator takes keys only after its element has seen a focusin, and it
  // forgets that focus when the movie starts. So the first key after that
  // (and after any focusout) moves the focus onto the player before the
  // emulator sees the key.
  let playerFocused = false;
  player.addEventListener("focusin", () => { playerFocused = true; });
  player.addEventListener("focusout", () => { playerFocused = false; });
  player.addEventListener("loadeddata", () => { playerFocused = false; });
  const keyFirst = () => {
    if (playerFocused) return;
    player.blur();
    player.focus();
  };
  window.addEventListener("keydown", keyFirst, true);
  window.addEventListener("keyup", keyFirst, true);
  // A right click opens the window's menu, never the emulator's.
  if (options.windowMenu) {
    window.addEventListener("contextmenu", (e) => {
      e.preventDefault();
      e.stopImmediatePropagation();
      bridge.send("contextMenu", Math.round(e.clientX), Math.round(e.clientY));
    }, true);
  }
  player.addEventListener("loadedmetadata", () => {
    if (!playing) return;
    bridge.mark("metadata");
    // The movie starts with the window's state.
    fullScreen.setWindowFullScreen(fullScreen.isFull());
    bridge.send("movieEvent", "loaded", "");
  });
  // The emulator runs the loaded movie's first frame on its next animation
  // frame; one more and that frame has been handed to the screen.
  player.addEventListener("loadeddata", () => {
    if (!playing) return;
    bridge.mark("data");
    requestAnimationFrame(() => requestAnimationFrame(() => {
      bridge.mark("frame");
      bridge.send("movieEvent", "frame", "");
    }));
  });
  api = typeof player.ruffle === "function" ? player.ruffle() : player;
  lastLoad = loadDeviceFonts();
}

// The page view takes the movie's place: the player goes.
function removePlayer() {
  const element = fullScreen.movie();
  if (!element) return;
  fullScreen.setMovieElement(null);
  try {
    if (typeof element.ruffle === "function") element.ruffle().destroy();
  } catch (e) { /* the player goes anyway */ }
  element.remove();
}

function load(loadOptions, before) {
  lastLoad = lastLoad.catch(() => {}).then(() => {
    bridge.mark("load");
    if (before) before();
    return api.load(loadOptions);
  });
  return lastLoad;
}

// ---- Sound on the first input ----------------------------------------------

// Whether the movie plays muted until the reader's first click or key.
let soundHeld = false;

// While sound is held the emulator's volume is 0: its API says the movie
// is muted, and it stays so should the browser let sound through early.
function applyVolume() {
  if (api && player && player.isConnected) api.volume = soundHeld ? 0 : 1;
}

// The emulator resumes its audio on a click on its container (a listener
// it sets while the browser holds its sound back); a key gives the page
// the same right, so the click is handed on.
function resumeEmulatorAudio() {
  const container = player && player.shadowRoot && player.shadowRoot.getElementById("container");
  if (container) container.dispatchEvent(new MouseEvent("click"));
}

// A browser that holds sound back until the reader's first click or key:
// the movie plays at once, muted, and a hint says how to hear it.
function holdSoundUntilInput() {
  if (!window.AudioContext) return;
  const probe = new AudioContext();
  const held = probe.state !== "running";
  probe.close();
  if (!held) return;
  soundHeld = true;
  const hint = document.createElement("div");
  hint.id = "sound-hint";
  hint.setAttribute("role", "status");
  hint.textContent = "Click or press a key for sound";
  document.body.appendChild(hint);
  const input = () => {
    // Only input that lets a page play sound counts (Escape does not).
    if (navigator.userActivation && !navigator.userActivation.isActive) return;
    window.removeEventListener("pointerdown", input, true);
    window.removeEventListener("keydown", input, true);
    hint.remove();
    soundHeld = false;
    document.documentElement.dataset.sound = "on";
    resumeEmulatorAudio();
    applyVolume();
  };
  document.documentElement.dataset.sound = "held";
  window.addEventListener("pointerdown", input, true);
  window.addEventListener("keydown", input, true);
}

let requested = false;

// The movie file name of the movie's folder, once per page; colour and
// renderer when the program chose them after the page started.
function play(name, colour, renderer) {
  if (!name || requested) return;
  requested = true;
  bridge.mark("movie");
  if (!player) createPlayer();
  if (colour) {
    document.documentElement.style.background = colour;
    window.RufflePlayer.config.backgroundColor = colour;
  }
  if (renderer) window.RufflePlayer.config.preferredRenderer = renderer;
  if (options.soundOnInput) holdSoundUntilInput();
  // Relative names in the movie resolve against its own folder, as they
  // did in the Flash control.
  const folder = config.movieFolder;
  options.beforeLoad()
    .then(() => load({ url: folder + encodeURIComponent(name), base: folder, backgroundColor: colour },
                     () => { playing = true; }))
    .then(() => { if (soundHeld) applyVolume(); })
    .catch((e) => bridge.send("movieEvent", "error", String((e && e.message) || e)));
}

// Started ahead of its movie: the emulator gets ready, and the movie
// comes from the program (movie, background, renderer, movieChanged of
// the program's end) once the book is unpacked.
function startAhead() {
  createPlayer();
  warmUp()
    .then(() => { bridge.mark("warm"); bridge.send("movieEvent", "warm", ""); })
    .catch((e) => bridge.report("emulator", "warming up: " + String((e && e.message) || e)));
  bridge.whenConnected((host) => {
    const take = () => {
      if (host.movie) play(host.movie, host.background ? "#" + host.background : null, host.renderer);
    };
    host.movieChanged.connect(take);
    take();
  });
}

// pageConfig: the page's configuration (page-config.js); startOptions as
// above. Before the emulator's script runs.
function setUp(pageConfig, startOptions) {
  config = pageConfig;
  options = Object.assign({ soundOnInput: false, windowMenu: false, beforeLoad: () => Promise.resolve() },
                          startOptions);
  window.RufflePlayer = { config: ruffleConfig(config) };
  host.whenPagesShown(removePlayer);
}

export { heldFont, play, startAhead, setUp };
