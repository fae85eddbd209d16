#pragma once
// A SWF movie assembled tag by tag: frame size and rate, background colour,
// simple shapes, placements, frame actions. Written as "FWS" (plain) or
// "CWS" (zlib-compressed body).
#include "SwfActions.h"
#include "SwfWriter.h"

#include <cstdint>
#include <string>

namespace ldk::swf {

enum class TCompression { None, Zlib };

// Tag codes used here.
enum class TTagCode : uint16_t {
  End = 0,
  ShowFrame = 1,
  DefineShape = 2,
  SetBackgroundColor = 9,
  DoAction = 12,
  PlaceObject2 = 26,
  DefineSprite = 39,
  FileAttributes = 69,
};

// A movie clip's own timeline: placements and actions, frame by frame.
// Shapes cannot be reached from actions; a shape inside a sprite can, as
// the sprite's named instance.
class TSwfSprite {
public:
  void PlaceObject(uint16_t characterId, uint16_t depth, int32_t xPx, int32_t yPx, const std::string& name = {});
  void DoAction(const TActions& actions);
  void ShowFrame();
  uint16_t FrameCount() const { return FFrameCount; }
  // The timeline's tags without the End tag.
  const TBytes& Tags() const { return FTags; }

private:
  uint16_t FFrameCount = 0;
  TBytes FTags;
};

class TSwfMovie {
public:
  // Frame size in pixels; version 8 or later for ExternalInterface.
  TSwfMovie(int32_t widthPx, int32_t heightPx, double frameRate = 24.0, uint8_t version = 8);

  void SetBackground(const TRgb& colour);
  // A filled rectangle from (0, 0) to the given size, as a new character.
  uint16_t DefineRectangle(int32_t widthPx, int32_t heightPx, const TRgb& fill);
  // Places a character on a depth, moved by (x, y) pixels; a name makes it
  // reachable from actions as an instance.
  void PlaceObject(uint16_t characterId, uint16_t depth, int32_t xPx, int32_t yPx,
                   const std::string& name = {});
  void DoAction(const TActions& actions);
  void ShowFrame();
  // A movie clip with the sprite's frames, as a new character. Raises when
  // the sprite has no frame.
  uint16_t DefineSprite(const TSwfSprite& sprite);
  // Any other tag.
  void AddTag(TTagCode code, const TBytes& body);
  uint16_t NewCharacterId();

  uint8_t Version() const { return FVersion; }
  uint16_t FrameCount() const { return FFrameCount; }

  // The whole file. Tags after the last ShowFrame form no frame and are
  // dropped by players; the End tag is added here.
  TBytes Bytes(TCompression compression) const;
  // Writes the file; raises std::runtime_error when it cannot.
  void Save(const std::string& path, TCompression compression) const;

private:
  uint8_t FVersion;
  TRect FFrame;
  double FFrameRate;
  uint16_t FFrameCount = 0;
  uint16_t FNextCharacterId = 1;
  TBytes FTags;
};

// A tag header and body as they appear in the file.
TBytes TagBytes(TTagCode code, const TBytes& body);

// Deflates with zlib at the best compression; raises on failure.
TBytes Deflate(const TBytes& data);

} // namespace ldk::swf
