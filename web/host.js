// Host page of the Leafdeck movie host. Runs the book's movie in the Ruffle
// Flash emulator and hands every ExternalInterface.call of the movie to the
// program as one request text:
//   <invoke name="NAME" returntype="xml"><arguments>...</arguments></invoke>
// The movie may read files of its own folder only, and nothing it says is
// ever run as script.
(function () {
  "use strict";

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

  let bridge = null;
  const waiting = [];

  function send(method, ...args) {
    if (bridge) bridge[method](...args);
    else waiting.push([method, args]);
  }

  if (window.qt && window.qt.webChannelTransport) {
    new QWebChannel(window.qt.webChannelTransport, (channel) => {
      bridge = channel.objects.host;
      for (const [method, args] of waiting.splice(0)) bridge[method](...args);
    });
  }

  // ---- External calls -------------------------------------------------------

  // Ruffle turns ExternalInterface.call(name, ...) into
  //   new Function("return (" + name + ")(...arguments);")(...args)
  // Such a body is never compiled: the name goes to the program as text and
  // the call returns undefined. Any other use of the constructor is passed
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
      send("flashCall", encodeRequest(name, arguments));
      return undefined;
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

  // ---- Loads ----------------------------------------------------------------

  // The engine cannot fetch() from the program's own URL scheme, so loads of
  // this origin go through XMLHttpRequest. Other origins are refused: the
  // movie reads its own folder only.
  const nativeFetch = window.fetch.bind(window);

  window.fetch = function (input, init) {
    const isRequest = input instanceof Request;
    let target;
    try {
      target = new URL(isRequest ? input.url : String(input), document.baseURI);
    } catch (e) {
      return Promise.reject(new TypeError("Invalid URL"));
    }
    if (target.protocol === "blob:" || target.protocol === "data:") return nativeFetch(input, init);
    const method = String((init && init.method) || (isRequest ? input.method : "GET")).toUpperCase();
    if (target.origin !== location.origin || (method !== "GET" && method !== "HEAD"))
      return Promise.reject(new TypeError("Refused to load " + target.href));
    return new Promise((resolve, reject) => {
      const xhr = new XMLHttpRequest();
      xhr.open(method, target.href);
      xhr.responseType = "arraybuffer";
      xhr.onload = () => {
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

  // ---- The player -----------------------------------------------------------

  window.RufflePlayer = {
    config: {
      publicPath: new URL("ruffle/", location.href).href,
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
      allowFullscreen: false,
      letterbox: "off",
      scale: "showAll",
      quality: "high",
      wmode: "window",
      upgradeToHttps: false,
      favorFlash: false,
      logLevel: "error",
    },
  };

  function start() {
    const name = decodeURIComponent(location.hash.slice(1));
    if (!name) return;
    const player = window.RufflePlayer.newest().createPlayer();
    player.id = "player";
    player.tabIndex = 0;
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
    player.addEventListener("loadedmetadata", () => send("movieEvent", "loaded", ""));
    const api = typeof player.ruffle === "function" ? player.ruffle() : player;
    // Relative names in the movie resolve against its own folder, as they
    // did in the Flash control.
    const folder = new URL("/movie/", location.href).href;
    Promise.resolve(api.load({ url: folder + encodeURIComponent(name), base: folder }))
      .catch((e) => send("movieEvent", "error", String((e && e.message) || e)));
  }

  window.addEventListener("error", (e) => send("movieEvent", "error", String(e.message)));
  window.addEventListener("unhandledrejection", (e) =>
    send("movieEvent", "error", String((e.reason && e.reason.message) || e.reason)));
  document.addEventListener("DOMContentLoaded", start);
})();
