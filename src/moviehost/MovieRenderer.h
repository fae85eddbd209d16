#pragma once
// Which of the emulator's renderers a book's movies need. The canvas
// renderer starts and draws its first frame much sooner where the graphics
// are done in software (llvmpipe, virtual machines); only the WebGL renderer
// (wgpu) draws into bitmaps (BitmapData.draw, the page curl of book engines),
// applies filters and blend modes, and runs ActionScript 3 movies as their
// authors saw them. A book gets the canvas renderer only when none of its
// movies can ask for any of that.
#include <cstdint>
#include <string>
#include <vector>

namespace ldk {

enum class TMovieRenderer { Canvas, WebGL };

// The emulator's name of the renderer ("canvas", "wgpu-webgl").
const char* RendererName(TMovieRenderer renderer);

// For one movie file's bytes. WebGL for a movie with ActionScript 3 (a
// DoABC tag or the FileAttributes flag), a placement or button record that
// may carry filters, a blend mode or bitmap caching (PlaceObject3, or a
// DefineButton2 record with filters or a blend mode), or actions that name
// BitmapData, filters, blendMode or cacheAsBitmap; also for anything it
// cannot read whole (LZMA-compressed, damaged, cut off or shorter than its
// header declares, or over the size limit; see ReadSwfBody).
TMovieRenderer RendererForMovie(const std::vector<uint8_t>& file);

// For the movies of a book: every .swf file (in any case) in folder and
// below it, since the start movie may load any of them. WebGL as soon as one
// needs it, or when the folder cannot be read; canvas for a folder without
// movies.
TMovieRenderer RendererForFolder(const std::string& folder);

} // namespace ldk
