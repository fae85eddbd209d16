// The movie's external calls. Ruffle turns ExternalInterface.call(name, ...)
// into
//   new Function("return (" + name + ")(...arguments);")(...args)
// Such a body is never compiled: the name goes to the program as text, in
// one request,
//   <invoke name="NAME" returntype="xml"><arguments>...</arguments></invoke>
// and the call returns null, as the Flash control did when its host set no
// return value. Any other use of the constructor is passed on, and then
// refused by the page's content security policy. Nothing the movie says is
// ever run as script.
// ---- Request text ---------------------------------------------------------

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

// args: the call's arguments (an array or an arguments object).
function encodeRequest(name, args) {
  return "<invoke name=\"" + escapeXml(name) + "\" returntype=\"xml\"><arguments>" +
    Array.prototype.map.call(args, (a) => encodeValue(a, [])).join("") + "</arguments></invoke>";
}

// ---- The interception -----------------------------------------------------

const callPrefix = "return (";
const callSuffix = ")(...arguments);";

// The name called, when the arguments of Function are one of Ruffle's
// call bodies; otherwise null.
function calledName(argList) {
  if (argList.length !== 1 || typeof argList[0] !== "string") return null;
  const body = argList[0];
  if (!body.startsWith(callPrefix) || !body.endsWith(callSuffix) ||
      body.length < callPrefix.length + callSuffix.length) return null;
  return body.slice(callPrefix.length, body.length - callSuffix.length);
}

// The function that stands for a call body, handing each call to
// onCall(request, name); null for any other arguments of Function.
function interceptCall(argList, onCall) {
  const name = calledName(argList);
  if (name === null) return null;
  return function () {
    onCall(encodeRequest(name, arguments), name);
    return null;
  };
}

// ---- The one call the player acts on ----------------------------------------

// fullscreen_error toggles the window's full screen, unless the request
// holds "function(". The player's window has the same rule
// (TogglesFullScreen); both run tests/data/fullscreen-call-cases.json.
function togglesFullScreen(name, request) {
  return name === "fullscreen_error" && !request.includes("function(");
}

export { escapeXml, encodeRequest, calledName, interceptCall, togglesFullScreen };
