// The one module that replaces browser built-ins. The emulator reaches the
// world through them, so the host pages stand in for some of them, each
// only where its page asks:
//   console.log/info/warn/error  each call is also shown to a handler (the
//                                emulator logs through the console)
//   Function                     a handler may answer a construction or call
//                                in place of the native (Ruffle's external
//                                calls compile the called name as script)
//   fetch                        every load goes to a handler
//   Document.fullscreenEnabled, Document.fullscreenElement,
//   Document.exitFullscreen, Element.requestFullscreen
//                                answered by handlers (the movie's full
//                                screen is the window's)
//   localStorage                 the player's own storage, whose lasting
//                                keys the program keeps (the page's profile
//                                is off the record)
//   window.open                  the movie's links go to a handler
//   KeyboardEvent.location       a handler may correct the engine's
// What each handler decides belongs to the module of its concern
// (emulator-log.js, external-calls.js, fetch-guard.js, fullscreen.js,
// saved-data.js, links.js, key-location.js); this
// module only puts them in place, when a page's entry module asks. The
// natives stay reachable as `native`: they are taken as this module loads,
// and only entry modules replace anything, once all they import has loaded.
const native = {
  info: console.info.bind(console),
  Function: Function,
  fetch: window.fetch.bind(window),
  requestFullscreen: Element.prototype.requestFullscreen,
  exitFullscreen: Document.prototype.exitFullscreen,
  fullscreenElement: Object.getOwnPropertyDescriptor(Document.prototype, "fullscreenElement").get,
  open: window.open.bind(window),
  keyLocation: Object.getOwnPropertyDescriptor(KeyboardEvent.prototype, "location").get,
};

// seen(method, first, rest) before the native method runs.
function replaceConsole(seen) {
  for (const method of ["log", "info", "warn", "error"]) {
    const nativeMethod = console[method].bind(console);
    console[method] = function (first, ...rest) {
      seen(method, first, rest);
      return nativeMethod(first, ...rest);
    };
  }
}

// answer(argList) gives the function to use, or null for the native's.
function replaceFunction(answer) {
  globalThis.Function = new Proxy(native.Function, {
    construct(target, argList, newTarget) {
      return answer(argList) || Reflect.construct(target, argList, newTarget);
    },
    apply(target, thisArg, argList) {
      return answer(argList) || Reflect.apply(target, thisArg, argList);
    },
  });
}

// load(input, init) in place of fetch.
function replaceFetch(load) {
  window.fetch = load;
}

// element() the document's full-screen element or null; exit() and
// request(element) promise the change.
function replaceFullScreen(handlers) {
  Object.defineProperty(Document.prototype, "fullscreenEnabled", { configurable: true, get: () => true });
  Object.defineProperty(Document.prototype, "fullscreenElement", { configurable: true, get: handlers.element });
  Document.prototype.exitFullscreen = function () { return handlers.exit(); };
  Element.prototype.requestFullscreen = function () { return handlers.request(this); };
}

// storage in place of window.localStorage (a property of the window
// itself, where the emulator reads it).
function replaceLocalStorage(storage) {
  Object.defineProperty(window, "localStorage", { configurable: true, enumerable: true, get: () => storage });
}

// open(url, target, features) in place of window.open.
function replaceOpen(open) {
  window.open = open;
}

// correct(code, location) gives the location of a key event.
function replaceKeyLocation(correct) {
  Object.defineProperty(KeyboardEvent.prototype, "location", {
    configurable: true,
    enumerable: true,
    get() { return correct(this.code, native.keyLocation.call(this)); },
  });
}

export { native, replaceOpen, replaceKeyLocation, replaceConsole, replaceFunction, replaceFetch, replaceFullScreen, replaceLocalStorage };
