#pragma once
// The unpacking's reports as the window's messages: caption, progress and
// done go to the window's message target, synchronously, with the message
// numbers of uMsg.h; notices go to a handler of the window's choosing (they
// must not keep the unpacking waiting).
#include "app/MessageTarget.h"
#include "unpack/UnpackListener.h"

#include <functional>
#include <string>

namespace ldk {

class TWindowListener : public IUnpackListener {
public:
  using TNoticeHandler = std::function<void(const std::string& text)>;

  // window may be none; without a notice handler notices go to standard
  // error.
  TWindowListener(IMessageTarget* window, TNoticeHandler notice);

  void Caption(const std::string& text) override;
  void Progress(int32_t done, int32_t total) override;
  void Done() override;
  void Notice(const std::string& text) override;

private:
  IMessageTarget* FWindow;
  TNoticeHandler FNotice;
};

} // namespace ldk
