#pragma once
// The header of one SWF movie: signature, version, length and the frame
// rectangle, rate and count at the start of the (inflated) body, which is
// read through ReadSwfBody (SwfBody.h). Nothing past the header is parsed.
#include <cstdint>
#include <string>

#include "swf/SwfBody.h"
#include "swf/uBitsEngine.h"

namespace ldk {

class TSWFStreamReader {
public:
  // Largest uncompressed length a compressed movie may declare. Only the
  // header is kept, but the body is inflated to check it is whole.
  static constexpr uint32_t MaxInflatedLength = 256u * 1024u * 1024u;
  // Deflate cannot expand input by more than this factor; a declared length
  // beyond it cannot be genuine.
  static constexpr uint64_t MaxDeflateRatio = SwfMaxDeflateRatio;

  // Reads the file at once when a name is given.
  explicit TSWFStreamReader(const std::string& fileName = "");

  // Sets Signature, IsValid and IsCompressed from the first three bytes;
  // a stream of fewer than 4 bytes is not valid.
  bool CheckSignature(TByteStream& stream);
  // Fills the members from a stream positioned anywhere; an invalid
  // signature leaves them untouched. Raises on a compressed body that is not
  // zlib, inflates to fewer than FileLength - 8 bytes, or declares a length
  // that cannot be genuine.
  void ReadFromStream(TByteStream& stream);
  // ReadFromFile on the file at path; raises when it cannot be opened.
  void ReadFromFile(const std::string& path);
  // ReadFromStream; errors name the movie as name.
  void ReadNamed(TByteStream& stream, const std::string& name);

  // Frame size in pixels (20 twips each), truncated toward zero.
  int32_t FrameWidth() const { return (FrameRect.Xmax - FrameRect.Xmin) / 20; }
  int32_t FrameHeight() const { return (FrameRect.Ymax - FrameRect.Ymin) / 20; }

  std::string Signature;
  bool IsValid = false;
  bool IsCompressed = false;
  uint8_t Version = 8;
  uint32_t FileLength = 0;
  TSwfRect FrameRect;
  uint16_t FrameRate = 0;
  uint16_t FrameCount = 0;

private:
  void ReadFrameHeader(TByteStream& body);
};

} // namespace ldk
