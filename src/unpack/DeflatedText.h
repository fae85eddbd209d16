#pragma once
// Text held deflated while it waits. The book's description is made before
// the unpacking's steps, which write their paths into the models, and written
// after them, when the page view's files are known; a crowded book's
// description is tens of megabytes of text that deflates to one or two.
#include "unpack/JsonWriter.h"

#include <memory>
#include <string>
#include <string_view>

namespace ldk {

class TDeflatedText : public IJsonSink {
public:
  TDeflatedText();
  ~TDeflatedText() override;
  TDeflatedText(const TDeflatedText&) = delete;
  TDeflatedText& operator=(const TDeflatedText&) = delete;

  void Write(std::string_view text) override;

  // Everything written, inflated; nothing can be written after it.
  std::string Inflated();

  // Bytes written, and what they take deflated so far.
  size_t Length() const { return FLength; }
  size_t DeflatedLength() const { return FDeflated.size(); }

private:
  struct TStream;
  void Deflate(bool finish);

  std::unique_ptr<TStream> FStream;
  std::string FPending; // written, not yet deflated
  std::string FDeflated;
  size_t FLength = 0;
  bool FFinished = false;
};

} // namespace ldk
