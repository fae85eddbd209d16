// The build's join of a page's modules into one classic script.
import test from "node:test";
import assert from "node:assert";
import fs from "node:fs";
import path from "node:path";
import vm from "node:vm";
import { fileURLToPath } from "node:url";
import { bundle, collect, readModule } from "../../../web/bundle.mjs";

const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../../web");

// Modules in memory, by path under /m/.
function files(table) {
  return (file) => {
    const name = path.relative("/m", file);
    if (!(name in table)) throw new Error("no such file");
    return table[name];
  };
}

// What the bundle of entry logs when it runs as a classic script.
function run(table, entry) {
  const logged = [];
  vm.runInNewContext(bundle("/m/" + entry, "/m", "The test page", files(table)), { log: (...a) => logged.push(a) });
  return logged;
}

test("each module runs once, after the modules it imports, and sees what they export", () => {
  const logged = run({
    "page.js": 'import { twice, name as called } from "./lib/a.js";\nimport * as b from "./b.js";\n' +
               'log("page", twice(b.base), called);\n',
    "lib/a.js": 'import { base } from "../b.js";\nexport function twice(n) { return 2 * n; }\n' +
                'const name = "a";\nexport { name };\nlog("a", base);\n',
    "b.js": 'import "./c.js";\nexport const base = 21;\nlog("b");\n',
    "c.js": 'log("c");\n',
  }, "page.js");
  assert.deepStrictEqual(logged, [["c"], ["b"], ["a", 21], ["page", 42, "a"]]);
});

test("modules' own top-level names never meet, and what a module exports cannot be changed", () => {
  const logged = run({
    "page.js": 'import * as one from "./one.js";\nimport * as two from "./two.js";\nconst value = "page";\n' +
               'log(one.value, two.value, value);\ntry { one.value = 3; } catch (e) { log(e.constructor.name); }\n',
    "one.js": 'const value = 1;\nexport { value };\n',
    "two.js": 'const value = 2;\nexport { value };\n',
  }, "page.js");
  assert.deepStrictEqual(logged, [[1, 2, "page"], ["TypeError"]]);
});

test("what the bundle cannot join is refused, naming the module", () => {
  const cases = [
    { what: "a name the module does not export", table: { "p.js": 'import { nope } from "./q.js";\n', "q.js": "export const yes = 1;\n" },
      error: /p\.js: imports nope, which \/m\/q\.js does not export/ },
    { what: "modules importing each other", table: { "p.js": 'import "./q.js";\n', "q.js": 'import "./p.js";\n' },
      error: /modules import each other: \/m\/p\.js -> \/m\/q\.js -> \/m\/p\.js/ },
    { what: "a package, not a path", table: { "p.js": 'import x from "page-flip";\n' }, error: /imports "page-flip", not a path/ },
    { what: "a default import", table: { "p.js": 'import x from "./q.js";\n', "q.js": "" }, error: /default imports are not used/ },
    { what: "a module that is missing", table: { "p.js": 'import "./gone.js";\n' }, error: /p\.js: imports \/m\/gone\.js, which cannot be read/ },
    { what: "an export that changes later", table: { "p.js": "export let n = 1;\n" }, error: /an export the bundle does not take/ },
    { what: "a default export", table: { "p.js": "export default 1;\n" }, error: /an export the bundle does not take/ },
    { what: "an import without its end", table: { "p.js": 'import { a } from "./q.js"\n', "q.js": "export const a = 1;\n" },
      error: /an import the bundle cannot read/ },
  ];
  for (const c of cases) assert.throws(() => collect("/m/p.js", files(c.table)), c.error, c.what);
});

test("an import over several lines, and exports of every kind the modules use", () => {
  const m = readModule('import {\n  a,\n  b as c,\n} from "./x.js";\nexport async function f() {}\n' +
                       "export class K {}\nexport const n = 1;\nconst m = 2;\nexport { m as mm };\n", "x.js");
  assert.deepStrictEqual(m.imports, [{ from: "./x.js", binding: { names: [["a", "a"], ["b", "c"]] } }]);
  assert.deepStrictEqual(m.exported, [["f", "f"], ["K", "K"], ["n", "n"], ["m", "mm"]]);
  assert.doesNotMatch(m.body, /^(import|export)\b/m);
});

test("every page's modules keep to what the bundle joins", () => {
  for (const entry of ["moviehost/host-page.js", "pageview/pageview-page.js", "export/export-page.js"]) {
    const modules = collect(path.join(web, entry));
    assert.strictEqual(modules[modules.length - 1].file, path.join(web, entry));
  }
  // And no module of web/ is left out of every page.
  const joined = new Set(["moviehost/host-page.js", "pageview/pageview-page.js", "export/export-page.js"]
    .flatMap((entry) => collect(path.join(web, entry)).map((m) => path.relative(web, m.file))));
  const all = ["shared", "moviehost", "pageview", "export"].flatMap((folder) =>
    fs.readdirSync(path.join(web, folder)).filter((f) => f.endsWith(".js")).map((f) => folder + "/" + f));
  assert.deepStrictEqual(all.filter((f) => !joined.has(f)), []);
});
