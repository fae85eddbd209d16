// Names in the movie's folder of a web export. The server of an export may
// well match names exactly, so the page finds them as the Flash control did
// on a Windows disk: "\" separates folders like "/", "." is dropped, ".."
// goes up but never above the folder, and a name that is not there as
// written matches the one file whose name differs only in case. The list of
// the folder's files comes with the export (files.json). The player's own
// lookup (MovieScheme.cpp) runs the same table of cases
// (tests/data/name-lookup-cases.json).
// The folder's files, indexed for lookUpName.
function indexNames(names) {
  const exact = new Set(names);
  const lower = new Map();
  for (const name of names) {
    const key = name.toLowerCase();
    if (!lower.has(key)) lower.set(key, []);
    lower.get(key).push(name);
  }
  return { exact: exact, lower: lower };
}

// The name of a file in the folder for an encoded path below it, or null.
// Without an index (the page view reads names it knows), the name as
// written.
function lookUpName(encodedPath, index) {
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
  if (!index) return name;
  if (index.exact.has(name)) return name;
  const matches = index.lower.get(name.toLowerCase()) || [];
  return matches.length === 1 ? matches[0] : null;
}

export { indexNames, lookUpName };
