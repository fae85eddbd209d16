// The emulator's console output, read for the run's log. The emulator logs
// through the console with its level inside the text:
//   console.log("%cWARN%c src/file.rs:12%c message", style, style, style)
// Its warnings and errors go to the log, and so do the page's own; so does
// the renderer the emulator chose, once per page.
const emulatorLine = /^%c(ERROR|WARN|INFO|DEBUG|TRACE)%c ([^%]*)%c([\s\S]*)$/;

// What one console call means: { kind, text } for a log line,
// { renderer } for the emulator's choice of renderer, or null.
function readConsoleCall(method, first, rest) {
  if (typeof first !== "string") return null;
  const m = emulatorLine.exec(first);
  if (m) {
    if (m[1] !== "WARN" && m[1] !== "ERROR") return null;
    return { kind: "emulator", text: m[1].toLowerCase() + ": " + m[3].trim() };
  }
  if (method === "warn" || method === "error")
    return { kind: "emulator", text: method + ": " + [first, ...rest.map((r) => (r && r.message) || r)].join(" ") };
  const used = /Used renderer: ([\w-]+)/.exec(first);
  return used ? { renderer: used[1] } : null;
}

// The handler of console calls: report(kind, text) for the log, and
// mark("instance") each time the emulator has built its instance.
function createConsoleLog(report, mark) {
  let rendererUsed = null;
  return function (method, first, rest) {
    const said = readConsoleCall(method, first, rest);
    if (!said) return;
    if (said.renderer === undefined) {
      report(said.kind, said.text);
      return;
    }
    mark("instance");
    if (said.renderer !== rendererUsed) {
      rendererUsed = said.renderer;
      report("renderer", said.renderer);
    }
  };
}

export { readConsoleCall, createConsoleLog };
