#include "SampleMedia.h"

#include "SwfMovie.h"

#include <cmath>
#include <numbers>

namespace ldk::sample {

namespace {

void PutU16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void PutU32(std::string& out, uint32_t v) {
  PutU16(out, static_cast<uint16_t>(v & 0xFFFF));
  PutU16(out, static_cast<uint16_t>(v >> 16));
}

} // namespace

std::string ChimeWave(double seconds, int32_t sampleRate) {
  const auto samples = static_cast<uint32_t>(seconds * sampleRate);
  std::string data;
  data.reserve(samples * 2);
  for (uint32_t i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i) / sampleRate;
    // A bell-like tone: a fundamental with two partials, fading out.
    const double tone = std::sin(2 * std::numbers::pi * 880 * t) + 0.5 * std::sin(2 * std::numbers::pi * 1760 * t) +
                        0.25 * std::sin(2 * std::numbers::pi * 2640 * t);
    const double envelope = std::exp(-4.0 * t) * std::min(1.0, t * 200);
    PutU16(data, static_cast<uint16_t>(static_cast<int16_t>(tone / 1.75 * envelope * 20000)));
  }
  std::string wave = "RIFF";
  PutU32(wave, static_cast<uint32_t>(36 + data.size()));
  wave += "WAVEfmt ";
  PutU32(wave, 16);
  PutU16(wave, 1); // PCM
  PutU16(wave, 1); // mono
  PutU32(wave, static_cast<uint32_t>(sampleRate));
  PutU32(wave, static_cast<uint32_t>(sampleRate * 2));
  PutU16(wave, 2);
  PutU16(wave, 16);
  wave += "data";
  PutU32(wave, static_cast<uint32_t>(data.size()));
  return wave + data;
}

std::string SilentMp3(double seconds) {
  // Each frame holds 1152 samples and is 144 * 128000 / 44100 = 417 bytes
  // long. Zero side information means no coded data: the frame decodes to
  // silence.
  const int frames = static_cast<int>(std::ceil(seconds * 44100 / 1152));
  std::string frame(417, '\0');
  frame[0] = static_cast<char>(0xFF);
  frame[1] = static_cast<char>(0xFB); // MPEG-1, Layer III, no CRC
  frame[2] = static_cast<char>(0x90); // 128 kbit/s, 44.1 kHz, no padding
  frame[3] = static_cast<char>(0xC4); // mono, original
  std::string out;
  for (int i = 0; i < frames; ++i) out += frame;
  return out;
}

std::string EmptyFlv() {
  // Signature, version 1, no audio or video flag, header length 9, then the
  // size of the (absent) previous tag.
  return std::string("FLV\x01\x00\x00\x00\x00\x09\x00\x00\x00\x00", 13);
}

std::string EngineMovie(int32_t width, int32_t height, uint8_t red, uint8_t green, uint8_t blue, bool compressed) {
  swf::TSwfMovie movie(width, height, 24.0, 8);
  movie.SetBackground({red, green, blue});
  const uint16_t mark = movie.DefineRectangle(std::max(1, width / 4), std::max(1, height / 4),
                                              {static_cast<uint8_t>(255 - red), static_cast<uint8_t>(255 - green),
                                               static_cast<uint8_t>(255 - blue)});
  movie.PlaceObject(mark, 1, width * 3 / 8, height * 3 / 8);
  movie.DoAction(swf::TActions().Op(swf::TActionCode::Stop));
  movie.ShowFrame();
  const swf::TBytes bytes = movie.Bytes(compressed ? swf::TCompression::Zlib : swf::TCompression::None);
  return std::string(bytes.begin(), bytes.end());
}

} // namespace ldk::sample
