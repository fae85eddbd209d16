// The player's end of the bridge: the program's object "host" through the
// Qt web channel (qwebchannel.js, loaded before this). Besides the bridge's
// methods it carries the window's full-screen state (fullScreen, the
// number of the last request it had been asked then, fullScreenAnswered,
// and fullScreenChanged) and the movie a page started ahead of it plays (movie,
// background, renderer, movieChanged).
import { connect } from "./bridge.js";
import { pageFullScreen as fullScreen } from "./fullscreen.js";

// The channel's message type of an answer to one of the page's calls.
const RESPONSE = 10;
// Each page's numbers lie in a range of their own.
const RANGE = 2 ** 32;

// The channel answers each call of the page by the number the call
// carried, and the page's transport outlives the page: an answer the
// program sent while a movie was being replaced reaches the next page,
// whose own numbers start again at 0, and would be taken for one of its
// own (or fail for want of one). So the page's numbers go out marked
// with its serial, and only answers with that mark come in; any other
// is dropped.
function markedTransport(transport, serial) {
  const base = ((Math.abs(Math.trunc(serial)) || 0) % 2 ** 20 + 1) * RANGE;
  const marked = {
    onmessage: null,
    send(data) {
      const message = typeof data === "string" ? JSON.parse(data) : data;
      if (typeof message.id === "number") message.id += base;
      transport.send(JSON.stringify(message));
    },
  };
  transport.onmessage = (event) => {
    const message = typeof event.data === "string" ? JSON.parse(event.data) : event.data;
    if (message.type === RESPONSE) {
      const id = message.id - base;
      if (!(id >= 0 && id < RANGE)) return; // meant for a page that has gone
      message.id = id;
    }
    if (marked.onmessage) marked.onmessage({ data: message });
  };
  return marked;
}

// serial: the page's own number among the host's pages (its address's n).
function connectChannel(serial) {
  new QWebChannel(markedTransport(window.qt.webChannelTransport, serial), (channel) => {
    const host = channel.objects.host;
    const follow = () => fullScreen.setWindowFullScreen(host.fullScreen, host.fullScreenAnswered);
    follow();
    host.fullScreenChanged.connect(follow);
    connect(host);
  });
}

export { markedTransport, connectChannel };
