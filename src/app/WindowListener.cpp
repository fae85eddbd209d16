/*
 * Passes the unpacking's reports on from the calling thread: caption, progress and done as window
 * messages, notices to the handler. Without a window the first three are dropped.
 */
#include "app/WindowListener.h"

#include "app/uMsg.h"

#include <cstdio>

namespace ldk {

TWindowListener::TWindowListener(IMessageTarget* window, TNoticeHandler notice)
    : FWindow(window), FNotice(std::move(notice)) {}

void TWindowListener::Caption(const std::string& text) {
  // Sent synchronously, so the text only needs to live through the call.
  if (FWindow != nullptr) FWindow->Send(WM_CAPTION, 0, reinterpret_cast<intptr_t>(text.c_str()));
}

void TWindowListener::Progress(int32_t done, int32_t total) {
  if (FWindow != nullptr) FWindow->Send(WM_PROGRESS, done, total);
}

void TWindowListener::Done() {
  if (FWindow != nullptr) FWindow->Send(WM_DONE, 0, 0);
}

void TWindowListener::Notice(const std::string& text) {
  // The handler replaces standard error, so a notice takes one route, never both.
  if (FNotice) {
    FNotice(text);
    return;
  }
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

} // namespace ldk
