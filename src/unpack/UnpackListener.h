#pragma once
// Who hears of the unpacking: the player's window, `leafdeck extract`, the
// bench, the fuzz target. Every call comes on the unpacking's thread, in the
// order the unpacking makes them; Caption, Progress and Done are complete
// when they return (the player's window handles them on its own thread while
// the unpacking waits).
#include <cstdint>
#include <string>

namespace ldk {

class IUnpackListener {
public:
  virtual ~IUnpackListener() = default;
  // The window caption (the project's exetitle), as soon as the project XML
  // is read; the text lives only for the call.
  virtual void Caption(const std::string& text) = 0;
  // done parts of total (always 100).
  virtual void Progress(int32_t done, int32_t total) = 0;
  // Every file of the book is unpacked.
  virtual void Done() = 0;
  // A text for the reader ("... do not exist.", "Page 3: the picture ...
  // cannot be decoded, so the page shows as a placeholder: ..."); must not
  // keep the unpacking waiting for the reader.
  virtual void Notice(const std::string& text) = 0;
};

} // namespace ldk
