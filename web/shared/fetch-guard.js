// The page's loads (fetch, which builtins.js hands here). The movie reads
// its own folder only, and the emulator its own parts from ruffle/; every
// other address is refused and reported. The engine cannot fetch() from
// the program's own URL scheme, so loads of this origin go through
// XMLHttpRequest. A POST reads the file as a GET does, as the Flash control
// read local files whatever the method; its body goes nowhere. In a web
// export, names in the movie's folder are looked up first (name-lookup.js).
// Where a load of target (a URL) goes:
//   "inline"    blob: and data:, read by the native fetch
//   "held"      the one address that is never answered (where.held)
//   "folder"    the movie's folder
//   "emulator"  the emulator's own files
//   "outside"   anywhere else: refused
// where: { origin, movieFolder, ruffleFolder, held } (held may be null).
function routeLoad(target, where) {
  if (target.protocol === "blob:" || target.protocol === "data:") return "inline";
  if (where.held && target.href === where.held) return "held";
  if (target.origin !== where.origin) return "outside";
  if (target.href.startsWith(where.movieFolder)) return "folder";
  if (target.href.startsWith(where.ruffleFolder)) return "emulator";
  return "outside";
}

// The address of the file a load of the movie's folder reads, or null:
// lookUp(encodedPath) names the file for the path below the folder.
function folderFile(target, movieFolder, lookUp) {
  const found = lookUp(target.pathname.slice(new URL(movieFolder).pathname.length));
  if (found === null) return null;
  return new URL(found.split("/").map(encodeURIComponent).join("/"), movieFolder);
}

// The method a load is read with: HEAD as asked, everything else as GET.
function readMethod(asked) {
  return asked === "HEAD" ? "HEAD" : "GET";
}

// The response to a read that got status (0 for a local file).
function answerOf(status, method) {
  const answered = status >= 200 && status <= 599 ? status : 200;
  return { status: answered, body: !(method === "HEAD" || answered === 204 || answered === 304) };
}

const aborted = () => new DOMException("The load was aborted", "AbortError");

function read(target, method, signal, mark) {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    xhr.open(method, target.href);
    xhr.responseType = "arraybuffer";
    xhr.onload = () => {
      if (target.pathname.endsWith(".wasm")) mark("code");
      const answer = answerOf(xhr.status, method);
      const type = xhr.getResponseHeader("Content-Type") || "application/octet-stream";
      const response = new Response(answer.body ? xhr.response : null,
                                    { status: answer.status, headers: { "Content-Type": type } });
      Object.defineProperty(response, "url", { value: target.href });
      resolve(response);
    };
    xhr.onerror = () => reject(new TypeError("Failed to load " + target.href));
    xhr.onabort = () => reject(aborted());
    if (signal) {
      if (signal.aborted) { reject(aborted()); return; }
      signal.addEventListener("abort", () => xhr.abort());
    }
    xhr.send();
  });
}

// The page's fetch. options:
//   movieFolder, ruffleFolder  from the page's configuration
//   lookUp(encodedPath)        finds names in the movie's folder; null
//                              reads them as written
//   held: { href, answer() }   an address answered by answer(), or null
//   nativeFetch, report(kind, text), mark(step)
function createFetchGuard(options) {
  const where = {
    origin: location.origin,
    movieFolder: options.movieFolder,
    ruffleFolder: options.ruffleFolder,
    held: options.held ? options.held.href : null,
  };
  return function (input, init) {
    const isRequest = input instanceof Request;
    let target;
    try {
      target = new URL(isRequest ? input.url : String(input), document.baseURI);
    } catch (e) {
      options.report("request", "invalid address " + String(isRequest ? input.url : input));
      return Promise.reject(new TypeError("Invalid URL"));
    }
    const route = routeLoad(target, where);
    if (route === "inline") return options.nativeFetch(input, init);
    if (route === "held") return options.held.answer();
    const asked = String((init && init.method) || (isRequest ? input.method : "GET")).toUpperCase();
    if (route === "outside") {
      options.report("request", asked + " " + target.href + ": outside the movie's folder, not loaded");
      return Promise.reject(new TypeError("Refused to load " + target.href));
    }
    if (route === "folder" && options.lookUp) {
      const file = folderFile(target, options.movieFolder, options.lookUp);
      if (file === null) {
        options.report("request", asked + " " + target.href + ": no such file in the movie's folder");
        return Promise.resolve(new Response(null, { status: 404 }));
      }
      target = file;
    }
    return read(target, readMethod(asked), (init && init.signal) || (isRequest ? input.signal : null), options.mark);
  };
}

export { routeLoad, folderFile, readMethod, answerOf, createFetchGuard };
