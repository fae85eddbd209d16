#pragma once
// Carries the loader's window messages to the Qt main thread. Send blocks the
// loader until the main thread has handled the message, like a window message
// sent across threads. While the main thread waits for the loader to end it
// must keep handling these messages: WaitForLoader does that.
#include "app/LoadProjectThread.h"
#include "app/MessageTarget.h"

#include <QObject>

#include <functional>

namespace ldk {

class TQtMessageTarget : public QObject, public IMessageTarget {
  Q_OBJECT
public:
  using THandler = std::function<void(uint32_t message, intptr_t wParam, intptr_t lParam)>;

  // Lives on the thread that creates it (the main thread); handler runs there.
  explicit TQtMessageTarget(THandler handler, QObject* parent = nullptr);

  void Send(uint32_t message, intptr_t wParam, intptr_t lParam) override;

private:
  THandler FHandler;
};

// Waits until the loader's body has ended while the calling (main) thread
// goes on handling events, among them the messages the loader sends; then
// joins the thread. Safe when the loader never started or already ended.
void WaitForLoader(TLoadProjectThread& loader);

} // namespace ldk
