#pragma once
// What the window does with the movie's requests of it: a display state
// (Stage.displayState) and a link (getURL, navigateToURL). Pure rules; the
// window applies them (app/qt/Main.cpp) and tests/data holds their shared
// tables (display-state-cases.json, link-cases.json), which the web
// export's page runs too (web/fullscreen.js, web/links.js).
#include <string>

namespace ldk {

// The window's change for one request of the movie.
enum class TDisplayChange { None, Enter, Leave };

// A request names the state the movie asks for: "fullScreen" and
// "fullScreenInteractive" ask for full screen, "normal" for the window;
// "toggle" is the fullscreen_error call, the one request that toggles.
// Anything else changes nothing. Whatever the change, the movie is then
// told the window's state.
TDisplayChange DisplayChangeFor(const std::string& request, bool windowFullScreen);

// What a link is, by its scheme (case-insensitive): a web page (http,
// https), a mail (mailto), or neither, which is refused whatever the reader
// did.
enum class TLinkKind { Web, Mail, Refused };
TLinkKind LinkKindOf(const std::string& url);

// A web or mail link opens only in answer to a click or key of the reader:
// one that came at most this long before the movie asked, as browsers let
// pages open pop-ups.
inline constexpr long long LinkInputWindowMs = 1000;

// Why a link is not opened, or empty when it opens. msSinceInput: since the
// reader's last mouse press or key press on the window, negative when there
// was none; screenSaver: a screen saver opens nothing.
std::string LinkRefusal(const std::string& url, long long msSinceInput, bool screenSaver);

} // namespace ldk
