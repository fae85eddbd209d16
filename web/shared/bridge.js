// The bridge to the program: every message of the page goes out through
// send(method, ...args) to the program's end, which the page connects once
// it has one: the player's web channel (channel.js) or, in a web export,
// the page's own answers (page-answers.js). Messages sent before that wait,
// in order. The methods the program's end answers:
//   flashCall(request, name)      one external call of the movie
//   diagnostic(kind, text)        one line for the run's log
//   movieEvent(kind, detail)      loaded, frame, warm, error
//   fullScreenRequest(enter, number)  the movie asks for the window's
//                                 state; the answer carries the number
//   contextMenu(x, y)             a right click (the window's menu)
//   saveData(key, value)          a key of the movie's saved data that
//   removeData(key)               outlives the run (saved-data.js)
//   readerState(identity, answer) the reader's state of a book, and
//   saveReaderState(identity, json)  its change (reader-state.js)
let program = null;
const waiting = [];
const whenReady = [];
let timing = false;

function send(method, ...args) {
  if (program) program[method](...args);
  else waiting.push([method, args]);
}

// A log line is one line of at most 1000 characters.
function oneLine(text) {
  return String(text).replace(/\s+/g, " ").trim().slice(0, 1000);
}

// One line for the run's log, of a kind the program counts on its own.
function report(kind, text) {
  send("diagnostic", kind, oneLine(text));
}

// When the program asks (LEAFDECK_DEBUG=1), the moment of each step of a
// movie's start, in milliseconds since the epoch.
function setTiming(on) {
  timing = !!on;
}

function mark(step) {
  if (timing) report("timing", step + " " + Date.now());
}

function connect(end) {
  program = end;
  for (const [method, args] of waiting.splice(0)) program[method](...args);
  for (const then of whenReady.splice(0)) then(program);
}

// then(end) once the program's end is connected.
function whenConnected(then) {
  if (program) then(program);
  else whenReady.push(then);
}

export { send, oneLine, report, setTiming, mark, connect, whenConnected };
