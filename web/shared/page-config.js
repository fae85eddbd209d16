// What a host page is told, read once when it starts: its root element's
// data (a web export's page says where the movie's folder is, which files
// it holds and which movie starts) and its address's query (the program's
// choices for this start: background, renderer, page view, warm start,
// timing). Every other module takes its settings from here.
// The movie's background before its first frame: six hex digits, or none.
function backgroundOf(text) {
  return /^[0-9a-f]{6}$/i.test(text || "") ? "#" + text : null;
}

// dataset: the root element's data; href: the page's address.
function readPageConfig(dataset, href) {
  const params = new URL(href).searchParams;
  const inExport = dataset.movieFolder !== undefined;
  return {
    inExport: inExport,
    // The player serves the movie's folder under /movie/.
    movieFolder: new URL(inExport ? dataset.movieFolder : "/movie/", href).href,
    ruffleFolder: new URL("ruffle/", href).href,
    fileList: dataset.fileList,
    movie: dataset.movie || "",
    background: backgroundOf(params.get("bg")),
    renderer: params.get("renderer") || "wgpu-webgl",
    timing: params.get("timing") === "1",
    warm: params.get("warm") === "1",
    // A web export's address that names a page (?page=N) and no view opens
    // the pages there: the movie cannot be opened at a page.
    pagesAsked: dataset.view === "pages" || params.get("view") === "pages" ||
      (inExport && params.get("view") === null && params.get("page") !== null),
    fromDisk: new URL(href).protocol === "file:",
    notice: params.get("notice") || "",
    // The player numbers its pages: a page's own number among them.
    serial: Number(params.get("n")) || 0,
  };
}

// The movie a player page names after "#", percent-encoded; throws on a
// broken encoding.
function movieOfHash(hash) {
  return decodeURIComponent(hash.slice(1));
}

export { backgroundOf, readPageConfig, movieOfHash };
