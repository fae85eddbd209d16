#pragma once
// The sample book's start movie (files/book.swf): shows the pages one at a
// time by loading the small page pictures that the player derives into the
// work folder, turns pages with the arrow keys and a click, and asks the
// player for full screen ("fullscreen_error") when the reader presses F.
//
// Everything the movie loads is named relative to its own folder (files/),
// by the fixed names under which the player unpacks and derives them.
#include "SwfMovie.h"

#include <cstdint>
#include <string>

namespace ldk::sample {

struct TStartMovieLayout {
  int32_t StageWidth = 1100;
  int32_t StageHeight = 900;
  // The size of a small page picture: a page scaled to fit 800 x 800.
  int32_t PageWidth = 565;
  int32_t PageHeight = 800;
  int32_t PageCount = 1;
  // Extension of the book's mobilefile1 values, dot included.
  std::string PictureExt = ".jpg";
  // Loaded behind and beside the page when not empty (relative to files/).
  std::string Background;
  std::string Logo;
};

// The key codes the movie answers (Key.getCode values).
namespace keys {
constexpr int32_t Space = 32;
constexpr int32_t PageUp = 33;
constexpr int32_t PageDown = 34;
constexpr int32_t End = 35;
constexpr int32_t Home = 36;
constexpr int32_t Left = 37;
constexpr int32_t Right = 39;
constexpr int32_t F = 70;
} // namespace keys

// Where the page's top left corner lies on the stage.
struct TStagePoint {
  int32_t X = 0;
  int32_t Y = 0;
};
TStagePoint PagePosition(const TStartMovieLayout& layout);

// "res/mobile/page0001_i1.jpg" for index 0: the small picture of a page as
// the movie names it, relative to files/.
std::string SmallPictureName(int32_t index, const std::string& ext);

swf::TSwfMovie MakeStartMovie(const TStartMovieLayout& layout);

} // namespace ldk::sample
