// Joins a page's modules into the one classic script the page loads: its
// entry module and every module it imports, each once, those imported
// before those importing them. A classic script runs from the program's URL
// scheme and from a web export opened as a file alike (a browser loads no
// module from file:), and a page that asks for one script makes one round
// trip where a dozen would put the movie's first frame about 70 ms later.
//
//   node web/bundle.mjs ENTRY OUT [NAME]   (NAME: the page, for the heading)
//
// The modules are the project's own and keep to what this needs: imports
// of relative paths at the start of a line (`import { a, b as c } from
// "./x.js";`, `import * as x from "./x.js";`, `import "./x.js";`), and
// exports of declarations (`export function`, `export const`, `export
// class`) or of names (`export { a, b as c };`). Each module runs in a
// function of its own, so that their top-level names never meet; what it
// imports is bound once, as it was when the module it comes from had run,
// so an export is never a `let` that changes later.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const IMPORT = /^import\s+(?:([\s\S]*?)\s+from\s+)?"([^"]+)";[ \t]*$/gm;
const EXPORT_DECLARATION = /^export\s+((?:async\s+)?function\*?|const|class)\s+([A-Za-z_$][\w$]*)/gm;
const EXPORT_NAMES = /^export\s*\{([^}]*)\};[ \t]*$/gm;
const UNSUPPORTED_EXPORT = /^export\s+(?!(?:async\s+)?function|const\s|class\s|\{)/m;

class BundleError extends Error {}

// "a, b as c" as [[local, exported], ...].
function namePairs(list, file) {
  return list.split(",").map((part) => part.trim()).filter((part) => part !== "").map((part) => {
    const m = /^([A-Za-z_$][\w$]*)(?:\s+as\s+([A-Za-z_$][\w$]*))?$/.exec(part);
    if (!m) throw new BundleError(file + ": cannot read the name list \"" + list.trim() + "\"");
    return [m[1], m[2] || m[1]];
  });
}

// One module's text read: its imports, its exports, and its body with the
// import statements taken out and the export keywords dropped.
export function readModule(text, file) {
  const imports = [];
  let body = text.replace(IMPORT, (all, clause, from) => {
    if (!from.startsWith("./") && !from.startsWith("../"))
      throw new BundleError(file + ": imports \"" + from + "\", not a path of the project's own");
    let binding = null;
    if (clause !== undefined) {
      const c = clause.trim();
      const namespace = /^\*\s+as\s+([A-Za-z_$][\w$]*)$/.exec(c);
      const named = /^\{([\s\S]*)\}$/.exec(c);
      if (namespace) binding = { namespace: namespace[1] };
      else if (named) binding = { names: namePairs(named[1], file) };
      else throw new BundleError(file + ": cannot read the import \"" + c + "\" (default imports are not used)");
    }
    imports.push({ from: from, binding: binding });
    return "";
  });
  if (/^import[\s{*"]/m.test(body)) throw new BundleError(file + ": an import the bundle cannot read (one statement, ending with \";\")");
  if (UNSUPPORTED_EXPORT.test(body)) throw new BundleError(file + ": an export the bundle does not take (default, let, var or from)");
  const exported = [];
  body = body.replace(EXPORT_DECLARATION, (all, kind, name) => {
    exported.push([name, name]);
    return kind + " " + name;
  });
  body = body.replace(EXPORT_NAMES, (all, list) => {
    exported.push(...namePairs(list, file));
    return "";
  });
  return { imports, exported, body };
}

// The modules from entry on, each before every module importing it.
export function collect(entry, read = (file) => fs.readFileSync(file, "utf8")) {
  const ordered = [];
  const done = new Map();
  const visiting = [];
  function visit(file) {
    if (done.has(file)) return done.get(file);
    if (visiting.includes(file))
      throw new BundleError("modules import each other: " + visiting.slice(visiting.indexOf(file)).concat(file).join(" -> "));
    visiting.push(file);
    let text;
    try {
      text = read(file);
    } catch (e) {
      throw new BundleError((visiting.length > 1 ? visiting[visiting.length - 2] + ": imports " : "") + file + ", which cannot be read");
    }
    const module = Object.assign({ file: file }, readModule(text, file));
    module.dependencies = module.imports.map((i) => visit(path.resolve(path.dirname(file), i.from)));
    visiting.pop();
    module.index = ordered.length;
    ordered.push(module);
    done.set(file, module);
    return module;
  }
  visit(path.resolve(entry));
  // Every name imported is one the module exports.
  for (const module of ordered) {
    module.imports.forEach((i, k) => {
      const from = module.dependencies[k];
      for (const [name] of (i.binding && i.binding.names) || []) {
        if (!from.exported.some(([, exported]) => exported === name))
          throw new BundleError(module.file + ": imports " + name + ", which " + from.file + " does not export");
      }
    });
  }
  return ordered;
}

// The classic script of the modules from entry on; names relative to root.
export function bundle(entry, root, heading, read) {
  const modules = collect(entry, read);
  const relative = (file) => path.relative(root, file).split(path.sep).join("/");
  let out = "// " + heading + ", joined at build time: " + modules.map((m) => relative(m.file)).join(", ") + ".\n";
  out += "(function () {\n\"use strict\";\n";
  for (const module of modules) {
    const bindings = module.imports.map((i, k) => {
      const from = "module" + module.dependencies[k].index;
      if (!i.binding) return "";
      if (i.binding.namespace) return "const " + i.binding.namespace + " = " + from + ";\n";
      const names = i.binding.names.map(([name, local]) => (name === local ? name : name + ": " + local));
      return "const { " + names.join(", ") + " } = " + from + ";\n";
    }).join("");
    const exports = module.exported.map(([local, name]) => (local === name ? name : name + ": " + local));
    out += "// ---- " + relative(module.file) + "\n";
    out += "const module" + module.index + " = (function () {\n" + bindings + module.body.replace(/\s+$/, "") + "\n";
    out += "return Object.freeze({ " + exports.join(", ") + " });\n})();\n";
  }
  return out + "})();\n";
}

if (process.argv[1] && pathToFileURL(path.resolve(process.argv[1])).href === import.meta.url) {
  const [entry, out, name] = process.argv.slice(2);
  if (!entry || !out) {
    process.stderr.write("usage: node bundle.mjs ENTRY OUT [NAME]\n");
    process.exit(2);
  }
  const root = path.dirname(fileURLToPath(import.meta.url));
  try {
    const text = bundle(entry, root, "The modules of " + (name || path.basename(out)));
    fs.mkdirSync(path.dirname(out), { recursive: true });
    fs.writeFileSync(out, text);
  } catch (e) {
    if (!(e instanceof BundleError)) throw e;
    process.stderr.write("bundle.mjs: " + e.message + "\n");
    process.exit(1);
  }
}
