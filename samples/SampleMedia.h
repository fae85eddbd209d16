#pragma once
// Small media files of the sample book that are not pictures: sounds, an
// empty video clip and the engine movies.
#include <cstdint>
#include <string>

namespace ldk::sample {

// A short chime: 16-bit mono PCM in a RIFF WAVE file.
std::string ChimeWave(double seconds, int32_t sampleRate);

// Silence as MPEG-1 Layer III frames (128 kbit/s, 44.1 kHz, mono) of about
// the given length.
std::string SilentMp3(double seconds);

// An FLV file with its header and no tags: a clip without frames.
std::string EmptyFlv();

// A small stand-in engine movie: a coloured frame of the given size with a
// marker rectangle, stopped on its first frame, optionally compressed.
std::string EngineMovie(int32_t width, int32_t height, uint8_t red, uint8_t green, uint8_t blue, bool compressed);

} // namespace ldk::sample
