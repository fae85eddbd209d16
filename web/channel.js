// The player's end of the bridge: the program's object "host" through the
// Qt web channel (qwebchannel.js, loaded before this). Besides the bridge's
// methods it carries the window's full-screen state (fullScreen,
// fullScreenChanged) and the movie a page started ahead of it plays (movie,
// background, renderer, movieChanged).
(function (exports) {
  "use strict";

  function connectChannel() {
    const L = self.Leafdeck;
    new QWebChannel(window.qt.webChannelTransport, (channel) => {
      const host = channel.objects.host;
      L.fullScreen.setWindowFullScreen(host.fullScreen);
      host.fullScreenChanged.connect(() => L.fullScreen.setWindowFullScreen(host.fullScreen));
      L.bridge.connect(host);
    });
  }

  exports.connectChannel = connectChannel;
})((self.Leafdeck = self.Leafdeck || {}).channel = {});
