// Host page of the Leafdeck movie host. Runs the book's movie in the Ruffle
// Flash emulator and hands every ExternalInterface.call of the movie to the
// program as one request text:
//   <invoke name="NAME" returntype="xml"><arguments>...</arguments></invoke>
// The movie may read files of its own folder only, and nothing it says is
// ever run as script.
//
// The same page runs in two places. In the player, the program answers
// through a Qt web channel and serves the movie's folder under /movie/. In a
// web export (leafdeck export --web), the page itself answers as the player
// would: the root element says where the movie's folder is and which files
// it holds (data-movie-folder, data-file-list, data-movie), names are looked
// up in that list without regard to case, and full-screen requests go to
// the browser. Either way the page view (pageview.js) can stand in for the
// movie.
(function () {
  "use strict";

  const rootData = document.documentElement.dataset;
  const inExport = rootData.movieFolder !== undefined;
  const movieFolder = new URL(inExport ? rootData.movieFolder : "/movie/", location.href).href;
  const ruffleFolder = new URL("ruffle/", location.href).href;
  const nativeInfo = console.info.bind(console);

  // ---- Request text ------------------------------------------------------

  // Characters XML cannot carry become U+FFFD, so that a request is always
  // well-formed.
  const notXmlChar = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]|[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;
  const xmlEscapes = { "&": "&amp;", "<": "&lt;", ">": "&gt;", "\"": "&quot;", "'": "&apos;" };

  function escapeXml(text) {
    return String(text).replace(notXmlChar, "\uFFFD").replace(/[&<>"']/g, (c) => xmlEscapes[c]);
  }

  const maxDepth = 64;

  function encodeValue(value, ancestors) {
    switch (typeof value) {
      case "string": return "<string>" + escapeXml(value) + "</string>";
      case "number": return "<number>" + String(value) + "</number>";
      case "boolean": return value ? "<true/>" : "<false/>";
      case "undefined": return "<undefined/>";
      case "object": break;
      default: return "<null/>";
    }
    // Cycles and absurd nesting end in null rather than in a hang.
    if (value === null || ancestors.includes(value) || ancestors.length >= maxDepth) return "<null/>";
    ancestors.push(value);
    let text = "";
    if (Array.isArray(value)) {
      text += "<array>";
      for (let i = 0; i < value.length; i++)
        text += "<property id=\"" + i + "\">" + encodeValue(value[i], ancestors) + "</property>";
      text += "</array>";
    } else {
      text += "<object>";
      for (const key of Object.keys(value))
        text += "<property id=\"" + escapeXml(key) + "\">" + encodeValue(value[key], ancestors) + "</property>";
      text += "</object>";
    }
    ancestors.pop();
    return text;
  }

  function encodeRequest(name, args) {
    return "<invoke name=\"" + escapeXml(name) + "\" returntype=\"xml\"><arguments>" +
      Array.prototype.map.call(args, (a) => encodeValue(a, [])).join("") + "</arguments></invoke>";
  }

  // ---- The program's side ---------------------------------------------------

  const params = new URLSearchParams(location.search);
  let bridge = null;
  const waiting = [];

  function send(method, ...args) {
    if (bridge) bridge[method](...args);
    else waiting.push([method, args]);
  }

  // One line for the run's log, of a kind the program counts on its own.
  function report(kind, text) {
    send("diagnostic", kind, String(text).replace(/\s+/g, " ").trim().slice(0, 1000));
  }

  // When the program asks (LEAFDECK_DEBUG=1), the moment of each step of a
  // movie's start, in milliseconds since the epoch.
  const timing = params.get("timing") === "1";
  function mark(step) {
    if (timing) report("timing", step + " " + Date.now());
  }
  mark("page");

  const inPlayer = !!(window.qt && window.qt.webChannelTransport);
  const bridgeWaiters = [];

  function whenBridge(then) {
    if (bridge) then(bridge);
    else bridgeWaiters.push(then);
  }

  if (inPlayer) {
    new QWebChannel(window.qt.webChannelTransport, (channel) => {
      bridge = channel.objects.host;
      setWindowFullScreen(bridge.fullScreen);
      bridge.fullScreenChanged.connect(() => setWindowFullScreen(bridge.fullScreen));
      for (const [method, args] of waiting.splice(0)) bridge[method](...args);
      for (const then of bridgeWaiters.splice(0)) then(bridge);
    });
  }

  // The movie's background until its first frame shows, instead of white.
  const background = /^[0-9a-f]{6}$/i.test(params.get("bg") || "") ? "#" + params.get("bg") : null;
  if (background) document.documentElement.style.background = background;

  // The emulator logs through the console, its level inside the text:
  //   console.log("%cWARN%c src/file.rs:12%c message", style, style, style)
  // Warnings and errors go to the run's log; so does the renderer it chose.
  const emulatorLine = /^%c(ERROR|WARN|INFO|DEBUG|TRACE)%c ([^%]*)%c([\s\S]*)$/;
  let rendererUsed = null;
  for (const method of ["log", "info", "warn", "error"]) {
    const native = console[method].bind(console);
    console[method] = function (first, ...rest) {
      if (typeof first === "string") {
        const m = emulatorLine.exec(first);
        if (m && (m[1] === "WARN" || m[1] === "ERROR")) {
          report("emulator", m[1].toLowerCase() + ": " + m[3].trim());
        } else if (!m && (method === "warn" || method === "error")) {
          report("emulator", method + ": " + [first, ...rest.map((r) => (r && r.message) || r)].join(" "));
        } else if (!m) {
          // The renderer, once per page.
          const used = /Used renderer: ([\w-]+)/.exec(first);
          if (used) mark("instance");
          if (used && used[1] !== rendererUsed) {
            rendererUsed = used[1];
            report("renderer", used[1]);
          }
        }
      }
      return native(first, ...rest);
    };
  }

  // ---- External calls -------------------------------------------------------

  // Ruffle turns ExternalInterface.call(name, ...) into
  //   new Function("return (" + name + ")(...arguments);")(...args)
  // Such a body is never compiled: the name goes to the program as text and
  // the call returns null, as the Flash control did when its host set no
  // return value. Any other use of the constructor is passed
  // on, and then refused by the page's content security policy.
  const callPrefix = "return (";
  const callSuffix = ")(...arguments);";
  const NativeFunction = Function;

  function externalCall(argList) {
    if (argList.length !== 1 || typeof argList[0] !== "string") return null;
    const body = argList[0];
    if (!body.startsWith(callPrefix) || !body.endsWith(callSuffix) ||
        body.length < callPrefix.length + callSuffix.length) return null;
    const name = body.slice(callPrefix.length, body.length - callSuffix.length);
    return function () {
      send("flashCall", encodeRequest(name, arguments), name);
      return null;
    };
  }

  globalThis.Function = new Proxy(NativeFunction, {
    construct(target, argList, newTarget) {
      return externalCall(argList) || Reflect.construct(target, argList, newTarget);
    },
    apply(target, thisArg, argList) {
      return externalCall(argList) || Reflect.apply(target, thisArg, argList);
    },
  });

  // ---- Names in the movie's folder (web export) -------------------------------

  // The server of an export may well match names exactly, so the page finds
  // them as the Flash control did on a Windows disk: "\" separates folders
  // like "/", "." is dropped, ".." goes up but never above the folder, and a
  // name that is not there as written matches the one file whose name
  // differs only in case. The list of the folder's files comes with the
  // export.
  let folderFiles = null;   // exact name -> true
  let folderFilesLower = null; // lower-case name -> [names]

  function setFolderFiles(names) {
    folderFiles = new Set(names);
    folderFilesLower = new Map();
    for (const name of names) {
      const key = name.toLowerCase();
      if (!folderFilesLower.has(key)) folderFilesLower.set(key, []);
      folderFilesLower.get(key).push(name);
    }
  }

  // The name of a file in the folder for an encoded path below it, or null.
  function lookUpName(encodedPath) {
    const parts = [];
    for (const raw of encodedPath.split("/")) {
      let decoded;
      try { decoded = decodeURIComponent(raw); } catch (e) { return null; }
      for (const part of decoded.split("\\")) {
        if (part === "" || part === ".") continue;
        if (part === "..") { if (parts.length === 0) return null; parts.pop(); continue; }
        if (part.includes("\0")) return null;
        parts.push(part);
      }
    }
    const name = parts.join("/");
    if (name === "") return null;
    // Without the list (the page view reads names it knows), as written.
    if (!folderFiles) return name;
    if (folderFiles.has(name)) return name;
    const matches = folderFilesLower.get(name.toLowerCase()) || [];
    return matches.length === 1 ? matches[0] : null;
  }

  // ---- Loads ----------------------------------------------------------------

  // The engine cannot fetch() from the program's own URL scheme, so loads of
  // this origin go through XMLHttpRequest. A POST reads the file as a GET
  // does, as the Flash control read local files whatever the method; its
  // body goes nowhere. Other origins are refused: the movie reads its own
  // folder only.
  const nativeFetch = window.fetch.bind(window);

  window.fetch = function (input, init) {
    const isRequest = input instanceof Request;
    let target;
    try {
      target = new URL(isRequest ? input.url : String(input), document.baseURI);
    } catch (e) {
      report("request", "invalid address " + String(isRequest ? input.url : input));
      return Promise.reject(new TypeError("Invalid URL"));
    }
    if (target.protocol === "blob:" || target.protocol === "data:") return nativeFetch(input, init);
    if (target.href === warmUpFont) return warmUpReached();
    const asked = String((init && init.method) || (isRequest ? input.method : "GET")).toUpperCase();
    // The emulator loads its own parts from ruffle/; everything else the
    // page fetches is the movie's, from its folder.
    const inFolder = target.origin === location.origin && target.href.startsWith(movieFolder);
    if (!inFolder && !(target.origin === location.origin && target.href.startsWith(ruffleFolder))) {
      report("request", asked + " " + target.href + ": outside the movie's folder, not loaded");
      return Promise.reject(new TypeError("Refused to load " + target.href));
    }
    if (inFolder && inExport) {
      const found = lookUpName(target.pathname.slice(new URL(movieFolder).pathname.length));
      if (found === null) {
        report("request", asked + " " + target.href + ": no such file in the movie's folder");
        return Promise.resolve(new Response(null, { status: 404 }));
      }
      target = new URL(found.split("/").map(encodeURIComponent).join("/"), movieFolder);
    }
    const method = asked === "HEAD" ? "HEAD" : "GET";
    return new Promise((resolve, reject) => {
      const xhr = new XMLHttpRequest();
      xhr.open(method, target.href);
      xhr.responseType = "arraybuffer";
      xhr.onload = () => {
        if (target.pathname.endsWith(".wasm")) mark("code");
        const status = xhr.status >= 200 && xhr.status <= 599 ? xhr.status : 200;
        const type = xhr.getResponseHeader("Content-Type") || "application/octet-stream";
        const body = method === "HEAD" || status === 204 || status === 304 ? null : xhr.response;
        const response = new Response(body, { status: status, headers: { "Content-Type": type } });
        Object.defineProperty(response, "url", { value: target.href });
        resolve(response);
      };
      xhr.onerror = () => reject(new TypeError("Failed to load " + target.href));
      xhr.onabort = () => reject(new DOMException("The load was aborted", "AbortError"));
      const signal = (init && init.signal) || (isRequest ? input.signal : null);
      if (signal) {
        if (signal.aborted) { reject(new DOMException("The load was aborted", "AbortError")); return; }
        signal.addEventListener("abort", () => xhr.abort());
      }
      xhr.send();
    });
  };

  // ---- Full screen ----------------------------------------------------------

  // The movie's full screen is the window's. The emulator asks the page
  // (requestFullscreen, exitFullscreen) and reads the answer back from
  // document.fullscreenElement and a fullscreenchange event on its element.
  // Here those ask the program, which toggles the window at most once per
  // request and then tells the page the window's state, so the movie also
  // learns when Esc or the menu changed it.
  let playerElement = null;
  let windowFullScreen = false;
  const nativeRequestFullscreen = Element.prototype.requestFullscreen;
  const nativeExitFullscreen = Document.prototype.exitFullscreen;
  const nativeFullscreenElement = Object.getOwnPropertyDescriptor(Document.prototype, "fullscreenElement").get;

  function askFullScreen(enter) {
    send("fullScreenRequest", !!enter);
    return Promise.resolve();
  }

  function setWindowFullScreen(full) {
    windowFullScreen = !!full;
    if (playerElement) playerElement.dispatchEvent(new Event("fullscreenchange"));
  }

  Object.defineProperty(Document.prototype, "fullscreenEnabled", { configurable: true, get: () => true });
  Object.defineProperty(Document.prototype, "fullscreenElement", {
    configurable: true,
    get: () => (windowFullScreen ? playerElement : null),
  });
  Document.prototype.exitFullscreen = function () { return askFullScreen(false); };
  Element.prototype.requestFullscreen = function () {
    return this === playerElement ? askFullScreen(true) : Promise.reject(new TypeError("Not the movie"));
  };

  // In a browser the window is the browser's: the whole page goes full
  // screen, and the movie learns of every change, Esc included.
  function browserFullScreen(enter) {
    const full = nativeFullscreenElement.call(document) !== null;
    if (enter && !full) {
      return nativeRequestFullscreen.call(document.documentElement).catch((e) =>
        report("fullscreen", "the browser refused full screen: " + ((e && e.message) || e)));
    }
    if (!enter && full) return nativeExitFullscreen.call(document).catch(() => {});
    return Promise.resolve();
  }
  if (!inPlayer) {
    document.addEventListener("fullscreenchange", () =>
      setWindowFullScreen(nativeFullscreenElement.call(document) !== null));
  }

  // ---- The player's answers, given by the page itself in a browser -----------

  // Every external call of the movie, by name, as the page's handler got it.
  const calls = [];
  if (!inPlayer) {
    bridge = {
      flashCall(request, name) {
        calls.push(name);
        window.dispatchEvent(new CustomEvent("leafdeck-call", { detail: { name: name, request: request } }));
        // The one call the player acts on.
        if (name === "fullscreen_error" && !request.includes("function(")) browserFullScreen(!windowFullScreen);
      },
      diagnostic(kind, text) { nativeInfo("[Movie]: " + kind + ": " + text); },
      fullScreenRequest(enter) { browserFullScreen(enter); },
      contextMenu() {},
      movieEvent(kind, text) {
        if (kind === "error") showPages("The book's own view could not run here (" + text + "); showing its pages.");
      },
    };
    for (const [method, args] of waiting.splice(0)) bridge[method](...args);
  }

  // The page view in place of the movie (pageview.js).
  let pagesShown = false;
  function showPages(notice) {
    if (pagesShown) return;
    pagesShown = true;
    if (playerElement) {
      const player = playerElement;
      playerElement = null;
      try {
        if (typeof player.ruffle === "function") player.ruffle().destroy();
      } catch (e) { /* the player goes anyway */ }
      player.remove();
    }
    const stage = document.getElementById("stage");
    if (stage) stage.hidden = true;
    if (window.LeafdeckPageView) window.LeafdeckPageView.start({ notice: notice || "" });
  }

  window.LeafdeckHost = {
    inPlayer: inPlayer,
    inExport: inExport,
    movieFolder: movieFolder,
    calls: calls,
    send: send,
    report: report,
    showPages: showPages,
    fullScreen: () => windowFullScreen,
    toggleFullScreen() {
      if (inPlayer) send("fullScreenRequest", !windowFullScreen);
      else browserFullScreen(!windowFullScreen);
    },
  };

  // ---- The emulator's own surface ---------------------------------------------

  // The emulator's boxes and notices (hardware acceleration, messages, its
  // crash screen, play and unmute buttons) never show: a book has no use for
  // them and some carry links. What they say goes to the run's log.
  // In a browser, which lets nothing play before the reader's first click,
  // the play button and the unmute notice stay: they are that click.
  const hiddenParts = ".modal, #message-overlay, #panic, #splash-screen, " +
    (inPlayer ? "#play-button, #unmute-overlay, " : "") + "#context-menu-overlay";

  function hideEmulatorSurface(player) {
    const root = player.shadowRoot;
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
      report("notice", el.id + ": " + el.textContent);
      // The emulator's crash screen: it cannot run this movie.
      if (el.id === "panic") send("movieEvent", "error", "the emulator cannot run this movie: " + el.textContent);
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

  // ---- The player -----------------------------------------------------------

  window.RufflePlayer = {
    config: {
      publicPath: new URL("ruffle/", location.href).href,
      polyfills: false,
      autoplay: "on",
      unmuteOverlay: inPlayer ? "hidden" : "visible",
      splashScreen: false,
      contextMenu: "off",
      showSwfDownload: false,
      warnOnUnsupportedContent: false,
      allowScriptAccess: true,
      allowNetworking: "all",
      // Links reach the host as navigation requests, which it reports and never follows.
      openUrlMode: "allow",
      // Full-screen requests go to the window (see above).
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
      preferredRenderer: params.get("renderer") || "wgpu-webgl",
      deviceFontRenderer: "canvas",
      // The emulator's stage is white until the movie's colour tag has run;
      // told the colour, it never draws that white.
      backgroundColor: background,
    },
  };

  function loadFolderFiles() {
    if (!inExport) return Promise.resolve();
    return nativeFetch(new URL(rootData.fileList, location.href).href)
      .then((r) => { if (!r.ok) throw new Error("no list of the book's files"); return r.json(); })
      .then((names) => setFolderFiles(Array.isArray(names) ? names.map(String) : []));
  }

  // While the book is still unpacking, the emulator fetches, compiles and
  // instantiates its WebAssembly, which every player of the page shares
  // from then on; the book's movie later only has to build the emulator's
  // instance and load itself. A player of its own readies it, one that
  // never builds an instance: the emulator asks for its font sources after
  // its code is ready and before it builds anything, and this player's one
  // font never arrives.
  const warmUpFont = ruffleFolder + "warm-up/never-answered.ttf";
  let warmUpDone = null;
  function warmUpReached() {
    if (warmUpDone) warmUpDone();
    return new Promise(() => {});
  }

  function warmUp() {
    const warmer = window.RufflePlayer.newest().createPlayer();
    warmer.style.display = "none";
    document.body.appendChild(warmer);
    const ready = new Promise((resolve) => { warmUpDone = resolve; });
    const api = typeof warmer.ruffle === "function" ? warmer.ruffle() : warmer;
    // The load ends only if the emulator's code cannot be had.
    const failed = api.load({ data: new ArrayBuffer(0), fontSources: [warmUpFont], splashScreen: false })
      .then(() => { throw new Error("the emulator loaded no code"); });
    return Promise.race([ready, failed]).finally(() => {
      warmUpDone = null;
      warmer.remove();
    });
  }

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
    playerElement = player;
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
    if (inPlayer) {
      window.addEventListener("contextmenu", (e) => {
        e.preventDefault();
        e.stopImmediatePropagation();
        send("contextMenu", Math.round(e.clientX), Math.round(e.clientY));
      }, true);
    }
    player.addEventListener("loadedmetadata", () => {
      if (!playing) return;
      mark("metadata");
      // The movie starts with the window's state.
      setWindowFullScreen(windowFullScreen);
      send("movieEvent", "loaded", "");
    });
    // The emulator runs the loaded movie's first frame on its next animation
    // frame; one more and that frame has been handed to the screen.
    player.addEventListener("loadeddata", () => {
      if (!playing) return;
      mark("data");
      requestAnimationFrame(() => requestAnimationFrame(() => {
        mark("frame");
        send("movieEvent", "frame", "");
      }));
    });
    api = typeof player.ruffle === "function" ? player.ruffle() : player;
    lastLoad = loadDeviceFonts();
  }

  function load(options, before) {
    lastLoad = lastLoad.catch(() => {}).then(() => {
      mark("load");
      if (before) before();
      return api.load(options);
    });
    return lastLoad;
  }

  let requested = false;

  function play(name, colour, renderer) {
    if (!name || requested) return;
    requested = true;
    mark("movie");
    if (!player) createPlayer();
    if (colour) {
      document.documentElement.style.background = colour;
      window.RufflePlayer.config.backgroundColor = colour;
    }
    if (renderer) window.RufflePlayer.config.preferredRenderer = renderer;
    // A browser that lets nothing play before the reader's first click or
    // key holds the movie back until then: say so.
    if (!inPlayer && window.AudioContext) {
      const probe = new AudioContext();
      if (probe.state !== "running") {
        const hint = document.createElement("div");
        hint.id = "start-hint";
        hint.textContent = "Click or press a key to open the book";
        document.body.appendChild(hint);
        const gone = () => hint.remove();
        window.addEventListener("pointerdown", gone, { once: true, capture: true });
        window.addEventListener("keydown", gone, { once: true, capture: true });
      }
      probe.close();
    }
    // Relative names in the movie resolve against its own folder, as they
    // did in the Flash control.
    const folder = movieFolder;
    loadFolderFiles()
      .then(() => load({ url: folder + encodeURIComponent(name), base: folder, backgroundColor: colour },
                       () => { playing = true; }))
      .catch((e) => send("movieEvent", "error", String((e && e.message) || e)));
  }

  function start() {
    const pagesAsked = rootData.view === "pages" || params.get("view") === "pages";
    if (pagesAsked) { showPages(params.get("notice") || ""); return; }
    if (inExport) {
      const name = rootData.movie || "";
      if (!name) showPages("This book has no movie of its own; showing its pages.");
      else play(name, background);
      return;
    }
    if (params.get("warm") === "1") {
      // Started ahead of its movie: the emulator gets ready, and the movie
      // comes from the program once the book is unpacked.
      createPlayer();
      warmUp()
        .then(() => { mark("warm"); send("movieEvent", "warm", ""); })
        .catch((e) => report("emulator", "warming up: " + String((e && e.message) || e)));
      whenBridge((host) => {
        const take = () => {
          if (host.movie) play(host.movie, host.background ? "#" + host.background : null, host.renderer);
        };
        host.movieChanged.connect(take);
        take();
      });
      return;
    }
    play(decodeURIComponent(location.hash.slice(1)), background);
  }

  window.addEventListener("error", (e) => send("movieEvent", "error", String(e.message)));
  window.addEventListener("unhandledrejection", (e) =>
    send("movieEvent", "error", String((e.reason && e.reason.message) || e.reason)));
  document.addEventListener("DOMContentLoaded", start);
})();
