#pragma once
// Text held deflated while it waits. The book's description is made before
// the unpacking's steps, which write their paths into the models, and written
// after them, when the page view's files are known; a crowded book's
// description is tens of megabytes of text that deflates to one or two.
#include "unpack/JsonWriter.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ldk {

class TDeflatedText : public IJsonSink {
public:
  TDeflatedText();
  ~TDeflatedText() override;
  TDeflatedText(const TDeflatedText&) = delete;
  TDeflatedText& operator=(const TDeflatedText&) = delete;

  void Write(std::string_view text) override;

  // Everything written, inflated into sink in pieces of some kilobytes, or
  // as one string; nothing can be written after either.
  void InflateInto(IJsonSink& sink);
  std::string Inflated();

  // Bytes written, and what they take deflated so far.
  size_t Length() const { return FLength; }
  size_t DeflatedLength() const;

private:
  struct TStream;
  void Deflate(bool finish);
  void Store(const char* data, size_t size);

  std::unique_ptr<TStream> FStream;
  std::string FPending; // written, not yet deflated
  // The deflated bytes in blocks small enough for malloc's heap (see
  // settings/XmlText.h for why no block of them is mapped alone).
  std::vector<std::string> FDeflated;
  size_t FLength = 0;
  bool FFinished = false;
};

} // namespace ldk
