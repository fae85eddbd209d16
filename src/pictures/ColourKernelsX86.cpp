// The colour kernels with x86 vector instructions, compiled for the
// instruction sets they name and chosen at run time (ColourKernels.cpp).
#include "pictures/ColourKernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace ldk {

namespace {

// Sixteen 16-bit values clamped to 0..255 and stored as bytes; the permute
// puts the lanes of the saturating pack back in order.
__attribute__((target("avx2"))) inline void StoreSixteen(uint8_t* to, __m256i v) {
  // The saturating pack turns -5 into 0 and 300 into 255, but works within each 128-bit lane,
  // leaving the quarters as low, low, high, high. Selector 0x08 moves quarters 0 and 2 into the
  // lower half, the only part stored.
  const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm256_castsi256_si128(packed));
}

} // namespace

// Sixteen pixels at a time; mulhrs rounds exactly as the scalar shifts do.
__attribute__((target("avx2"))) void YccToRgbAvx2(const uint8_t* luma, const uint8_t* blue, const uint8_t* red,
                                                  int32_t count, uint8_t* r, uint8_t* g, uint8_t* b) {
  const __m256i centre = _mm256_set1_epi16(128);
  // Fractions of 32768, which must fit a signed 16-bit lane. 1.402 would need about 45941, above
  // the limit of 32767, so only 0.402 is multiplied and cr itself is added; 1.772 is treated
  // likewise with cb.
  const __m256i kr = _mm256_set1_epi16(13173), kgb = _mm256_set1_epi16(-11277);
  const __m256i kgr = _mm256_set1_epi16(-23401), kb = _mm256_set1_epi16(25297);
  int32_t i = 0;
  // Only whole blocks run here, so no load or store passes the end of a row: a count of 37 takes
  // two rounds and leaves 5 pixels.
  for (; i + 16 <= count; i += 16) {
    const __m256i l = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + i)));
    const __m256i cb =
        _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blue + i))), centre);
    const __m256i cr =
        _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(red + i))), centre);
    const __m256i vr = _mm256_add_epi16(_mm256_add_epi16(l, cr), _mm256_mulhrs_epi16(cr, kr));
    // The two products are rounded separately, as in the scalar code; rounding their sum once
    // could change green by one.
    const __m256i vg = _mm256_add_epi16(l, _mm256_add_epi16(_mm256_mulhrs_epi16(cb, kgb), _mm256_mulhrs_epi16(cr, kgr)));
    // Blue has the widest range, from 0 - 128 - 99 = -227 to 255 + 127 + 98 = 480, so the 16-bit
    // additions cannot wrap before the clamp.
    const __m256i vb = _mm256_add_epi16(_mm256_add_epi16(l, cb), _mm256_mulhrs_epi16(cb, kb));
    StoreSixteen(r + i, vr);
    StoreSixteen(g + i, vg);
    StoreSixteen(b + i, vb);
  }
  // Takes the remaining 0 to 15 pixels, or the whole row when count is below 16.
  YccToRgbScalar(luma + i, blue + i, red + i, count - i, r + i, g + i, b + i);
}

// Sixteen pixels at a time: each plane gathers its bytes from the three
// 16-byte loads with byte shuffles.
__attribute__((target("ssse3"))) void SplitRgbSsse3(const uint8_t* rgb, int32_t count, uint8_t* r, uint8_t* g,
                                                    uint8_t* b) {
  // An index of -1 makes the shuffle write zero, and each output slot is filled by just one of a
  // plane's three masks, so OR joins the parts without mixing them. Red of pixel 6 is byte 18 of
  // the block, which is byte 2 of the second load: hence the 2 in slot 6 of r1.
  const __m128i r0 = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i r1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
  const __m128i r2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
  const __m128i g0 = _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i g1 = _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1);
  const __m128i g2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14);
  const __m128i b0 = _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i b1 = _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1);
  const __m128i b2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15);
  int32_t i = 0;
  for (; i + 16 <= count; i += 16) {
    // The three loads cover bytes 0 to 47 from here, exactly sixteen pixels of three bytes, so
    // nothing beyond the block is read.
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 3 * i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 3 * i + 16));
    const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 3 * i + 32));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r + i),
                     _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(x, r0), _mm_shuffle_epi8(y, r1)),
                                  _mm_shuffle_epi8(z, r2)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(g + i),
                     _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(x, g0), _mm_shuffle_epi8(y, g1)),
                                  _mm_shuffle_epi8(z, g2)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b + i),
                     _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(x, b0), _mm_shuffle_epi8(y, b1)),
                                  _mm_shuffle_epi8(z, b2)));
  }
  // The source advances three bytes per pixel and the planes one, hence 3 * i beside i.
  SplitRgbScalar(rgb + 3 * i, count - i, r + i, g + i, b + i);
}

} // namespace ldk

#endif
