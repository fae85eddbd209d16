// The Lanczos row kernels with x86 vector instructions, compiled for the
// instruction sets they name and chosen at run time (LanczosKernels.cpp).
#include "pictures/LanczosKernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstddef>

namespace ldk {

namespace {

// Sixteen outputs at x: taps in pairs, bytes of two rows interleaved and
// widened so that one multiply-add weighs both.
inline __m128i WeighSixteen(const uint8_t* const* rows, const int16_t* weights, int32_t count, int32_t x) {
  // Interleaving with zero widens unsigned bytes to 16 bits; at most 255, they stay positive in
  // the signed multiply-add.
  const __m128i zero = _mm_setzero_si128();
  __m128i acc0 = _mm_setzero_si128(), acc1 = acc0, acc2 = acc0, acc3 = acc0;
  // Taps are taken two at a time and rows[k + 1] is read without a check, so count must be even.
  // Each row must hold samples x to x + 15.
  for (int32_t k = 0; k < count; k += 2) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + x));
    // Tap k goes in the low half and tap k + 1 in the high half, matching the order of the
    // interleaved samples. The uint16_t cast stops the sign bits of a negative tap from
    // overwriting its neighbour: -1 and 2 give 0x0002FFFF.
    const __m128i pair = _mm_set1_epi32(int32_t(uint16_t(weights[k])) | (int32_t(weights[k + 1]) << 16));
    const __m128i lo = _mm_unpacklo_epi8(a, b);
    const __m128i hi = _mm_unpackhi_epi8(a, b);
    // Each 32-bit lane gains a * weights[k] + b * weights[k + 1]; acc0 to acc3 hold outputs 0-3,
    // 4-7, 8-11 and 12-15. Samples 100 and 200 with taps 16000 and 384 add 1676800, which rounds
    // to 102 below.
    acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), pair));
    acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), pair));
    acc2 = _mm_add_epi32(acc2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), pair));
    acc3 = _mm_add_epi32(acc3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), pair));
  }
  // The same rounding as RoundToSample; the arithmetic shift keeps negative sums negative, so that
  // packing turns them into 0.
  const __m128i half = _mm_set1_epi32(WeightOne >> 1);
  acc0 = _mm_srai_epi32(_mm_add_epi32(acc0, half), WeightBits);
  acc1 = _mm_srai_epi32(_mm_add_epi32(acc1, half), WeightBits);
  acc2 = _mm_srai_epi32(_mm_add_epi32(acc2, half), WeightBits);
  acc3 = _mm_srai_epi32(_mm_add_epi32(acc3, half), WeightBits);
  // Two saturating packs replace the clamp: 32 to signed 16 bits, then to unsigned 8. A value of
  // 280 survives the first and becomes 255 in the second, and -5 becomes 0, as in the portable
  // version.
  return _mm_packus_epi16(_mm_packs_epi32(acc0, acc1), _mm_packs_epi32(acc2, acc3));
}

// The same with 32 outputs per step. The byte interleaving and the packing
// both work within 128-bit lanes, so the outputs come back in order.
__attribute__((target("avx2"))) inline __m256i WeighThirtyTwo(const uint8_t* const* rows, const int16_t* weights,
                                                               int32_t count, int32_t x) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i acc0 = _mm256_setzero_si256(), acc1 = acc0, acc2 = acc0, acc3 = acc0;
  for (int32_t k = 0; k < count; k += 2) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + x));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k + 1] + x));
    // One pair of taps repeated in all eight 32-bit lanes, laid out as in WeighSixteen.
    const __m256i pair = _mm256_set1_epi32(int32_t(uint16_t(weights[k])) | (int32_t(weights[k + 1]) << 16));
    const __m256i lo = _mm256_unpacklo_epi8(a, b);
    const __m256i hi = _mm256_unpackhi_epi8(a, b);
    // Unpacking within lanes leaves acc0 with outputs 0-3 and 16-19, acc1 with 4-7 and 20-23, and
    // so on.
    acc0 = _mm256_add_epi32(acc0, _mm256_madd_epi16(_mm256_unpacklo_epi8(lo, zero), pair));
    acc1 = _mm256_add_epi32(acc1, _mm256_madd_epi16(_mm256_unpackhi_epi8(lo, zero), pair));
    acc2 = _mm256_add_epi32(acc2, _mm256_madd_epi16(_mm256_unpacklo_epi8(hi, zero), pair));
    acc3 = _mm256_add_epi32(acc3, _mm256_madd_epi16(_mm256_unpackhi_epi8(hi, zero), pair));
  }
  const __m256i half = _mm256_set1_epi32(WeightOne >> 1);
  acc0 = _mm256_srai_epi32(_mm256_add_epi32(acc0, half), WeightBits);
  acc1 = _mm256_srai_epi32(_mm256_add_epi32(acc1, half), WeightBits);
  acc2 = _mm256_srai_epi32(_mm256_add_epi32(acc2, half), WeightBits);
  acc3 = _mm256_srai_epi32(_mm256_add_epi32(acc3, half), WeightBits);
  // The first packs give outputs 0-7 with 16-23 and 8-15 with 24-31; the last joins them lane by
  // lane into 0-31, so no permute is needed.
  return _mm256_packus_epi16(_mm256_packs_epi32(acc0, acc1), _mm256_packs_epi32(acc2, acc3));
}

// And with 64 outputs per step where the processor has 512-bit integer
// vectors; the lanes work as above.
__attribute__((target("avx512bw"))) inline __m512i WeighSixtyFour(const uint8_t* const* rows, const int16_t* weights,
                                                                  int32_t count, int32_t x) {
  const __m512i zero = _mm512_set1_epi32(0);
  __m512i acc0 = _mm512_set1_epi32(0), acc1 = acc0, acc2 = acc0, acc3 = acc0;
  for (int32_t k = 0; k < count; k += 2) {
    const __m512i a = _mm512_loadu_si512(rows[k] + x);
    const __m512i b = _mm512_loadu_si512(rows[k + 1] + x);
    const __m512i pair = _mm512_set1_epi32(int32_t(uint16_t(weights[k])) | (int32_t(weights[k + 1]) << 16));
    const __m512i lo = _mm512_unpacklo_epi8(a, b);
    const __m512i hi = _mm512_unpackhi_epi8(a, b);
    // acc0 collects outputs 0-3, 16-19, 32-35 and 48-51, one group of four from each 128-bit lane.
    acc0 = _mm512_add_epi32(acc0, _mm512_madd_epi16(_mm512_unpacklo_epi8(lo, zero), pair));
    acc1 = _mm512_add_epi32(acc1, _mm512_madd_epi16(_mm512_unpackhi_epi8(lo, zero), pair));
    acc2 = _mm512_add_epi32(acc2, _mm512_madd_epi16(_mm512_unpacklo_epi8(hi, zero), pair));
    acc3 = _mm512_add_epi32(acc3, _mm512_madd_epi16(_mm512_unpackhi_epi8(hi, zero), pair));
  }
  // The masked shift: the plain one trips a false "uninitialised" warning in GCC 12.
  const __m512i half = _mm512_set1_epi32(WeightOne >> 1);
  acc0 = _mm512_add_epi32(acc0, half);
  // The mask 0xFFFF selects all sixteen 32-bit lanes, so every sum is shifted and none is passed
  // through from the first argument.
  acc0 = _mm512_mask_srai_epi32(acc0, 0xFFFF, acc0, WeightBits);
  acc1 = _mm512_add_epi32(acc1, half);
  acc1 = _mm512_mask_srai_epi32(acc1, 0xFFFF, acc1, WeightBits);
  acc2 = _mm512_add_epi32(acc2, half);
  acc2 = _mm512_mask_srai_epi32(acc2, 0xFFFF, acc2, WeightBits);
  acc3 = _mm512_add_epi32(acc3, half);
  acc3 = _mm512_mask_srai_epi32(acc3, 0xFFFF, acc3, WeightBits);
  return _mm512_packus_epi16(_mm512_packs_epi32(acc0, acc1), _mm512_packs_epi32(acc2, acc3));
}

// Sixteen rows of sixteen bytes at in, turned into sixteen rows at out:
// interleaving bytes, then pairs, quads and halves of rows.
inline void TransposeSixteen(const uint8_t* in, int32_t inStride, uint8_t* out, int32_t outStride) {
  // All sixteen rows are loaded before anything is stored. Each of the four rounds doubles the
  // number of rows gathered per column: 2, 4, 8, then 16.
  __m128i r[16], a[16], b[16], c[16];
  for (int i = 0; i < 16; ++i)
    r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + size_t(i) * inStride));
  // a[2i], a[2i + 1]: columns 0-7 and 8-15 of rows 2i and 2i + 1, in pairs.
  for (int i = 0; i < 8; ++i) {
    // a[0] begins with row 0 column 0, row 1 column 0, row 0 column 1, row 1 column 1.
    a[2 * i] = _mm_unpacklo_epi8(r[2 * i], r[2 * i + 1]);
    a[2 * i + 1] = _mm_unpackhi_epi8(r[2 * i], r[2 * i + 1]);
  }
  // b[4g + q]: columns 4q .. 4q + 3 of rows 4g .. 4g + 3.
  for (int g = 0; g < 4; ++g) {
    // Joining 16-bit units keeps each pair of rows together, so b[0] holds four bytes of column 0
    // from rows 0-3, then four of column 1, up to column 3.
    b[4 * g] = _mm_unpacklo_epi16(a[4 * g], a[4 * g + 2]);
    b[4 * g + 1] = _mm_unpackhi_epi16(a[4 * g], a[4 * g + 2]);
    b[4 * g + 2] = _mm_unpacklo_epi16(a[4 * g + 1], a[4 * g + 3]);
    b[4 * g + 3] = _mm_unpackhi_epi16(a[4 * g + 1], a[4 * g + 3]);
  }
  // c[8h + m]: columns 2m and 2m + 1 of rows 8h .. 8h + 7.
  for (int h = 0; h < 2; ++h)
    for (int q = 0; q < 4; ++q) {
      // For h = 0 and q = 1, b[1] and b[5] hold columns 4-7 of rows 0-3 and 4-7; they become c[2]
      // with columns 4 and 5 and c[3] with columns 6 and 7.
      c[8 * h + 2 * q] = _mm_unpacklo_epi32(b[8 * h + q], b[8 * h + 4 + q]);
      c[8 * h + 2 * q + 1] = _mm_unpackhi_epi32(b[8 * h + q], b[8 * h + 4 + q]);
    }
  for (int m = 0; m < 8; ++m) {
    // c[m] has the upper eight rows and c[8 + m] the lower eight. Their low halves make column 2m
    // and their high halves column 2m + 1, so m = 3 writes output rows 6 and 7.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(2 * m) * outStride), _mm_unpacklo_epi64(c[m], c[8 + m]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(2 * m + 1) * outStride),
                     _mm_unpackhi_epi64(c[m], c[8 + m]));
  }
}

// Sixteen rounded 2 x 2 means, as 16-bit values, from the 32 samples of each row that start at at.
__attribute__((target("avx2"))) inline __m256i HalfSums(const uint8_t* a, const uint8_t* b, int32_t at, __m256i ones,
                                                        __m256i two) {
  const __m256i top = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + at));
  const __m256i bottom = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at));
  // The multiply-add reads its first operand as unsigned and its second as signed, so the samples
  // must come first. Four samples plus the rounding 2 reach at most 1022, which fits 16 bits and
  // shifts down to 255.
  const __m256i sum = _mm256_add_epi16(_mm256_maddubs_epi16(top, ones), _mm256_maddubs_epi16(bottom, ones));
  return _mm256_srli_epi16(_mm256_add_epi16(sum, two), 2);
}

} // namespace

void WeighRowsSse2(const uint8_t* const* rows, const int16_t* weights, int32_t count, int32_t width, uint8_t* out) {
  // Below 16 the overlapping last block would start before the row.
  if (width < 16) {
    WeighRowsScalar(rows, weights, count, width, out);
    return;
  }
  int32_t x = 0;
  // A width of 40 gives blocks at 0 and 16, then one at 24 that computes outputs 24-31 again with
  // the same result. This relies on out not overlapping the input rows, whose samples are read a
  // second time.
  for (; x + 16 <= width; x += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), WeighSixteen(rows, weights, count, x));
  // The rest by one more block that overlaps the last one.
  if (x < width)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + width - 16), WeighSixteen(rows, weights, count, width - 16));
}

__attribute__((target("avx2"))) void WeighRowsAvx2(const uint8_t* const* rows, const int16_t* weights,
                                                   int32_t count, int32_t width, uint8_t* out) {
  // Widths 16 to 31 still get vectors from the SSE2 version, which passes anything shorter on to
  // the scalar one.
  if (width < 32) {
    WeighRowsSse2(rows, weights, count, width, out);
    return;
  }
  int32_t x = 0;
  for (; x + 32 <= width; x += 32)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), WeighThirtyTwo(rows, weights, count, x));
  // For width 100 the loop ends at x = 96 and the last block starts at 68.
  if (x < width)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + width - 32),
                        WeighThirtyTwo(rows, weights, count, width - 32));
}

__attribute__((target("avx512bw"))) void WeighRowsAvx512(const uint8_t* const* rows, const int16_t* weights,
                                                         int32_t count, int32_t width, uint8_t* out) {
  // Rows of 32 to 63 outputs are still done 32 at a time by the AVX2 version.
  if (width < 64) {
    WeighRowsAvx2(rows, weights, count, width, out);
    return;
  }
  int32_t x = 0;
  for (; x + 64 <= width; x += 64)
    _mm512_storeu_si512(out + x, WeighSixtyFour(rows, weights, count, x));
  // For width 150 the blocks start at 0, 64 and 86.
  if (x < width)
    _mm512_storeu_si512(out + width - 64, WeighSixtyFour(rows, weights, count, width - 64));
}

// 32 outputs from 64 samples of each row per step: pairs summed by a
// multiply-add with ones, the two rows added, rounded, packed.
__attribute__((target("avx2"))) void HalveRowAvx2(const uint8_t* a, const uint8_t* b, int32_t inWidth,
                                                  int32_t outWidth, uint8_t* out) {
  const __m256i ones = _mm256_set1_epi8(1);
  const __m256i two = _mm256_set1_epi16(2);
  int32_t x = 0;
  // Both limits matter: a step reads 64 samples of each row and writes 32 outputs. With inWidth
  // 129 and outWidth 65 it runs at x = 0 and 32, leaving output 64 to the scalar code.
  for (; 2 * (x + 32) <= inWidth && x + 32 <= outWidth; x += 32) {
    const __m256i packed = _mm256_packus_epi16(HalfSums(a, b, 2 * x, ones, two), HalfSums(a, b, 2 * x + 32, ones, two));
    // Packing within lanes leaves the 8-byte quarters in the order 0, 2, 1, 3; the selector 0xD8
    // swaps the middle two back.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_permute4x64_epi64(packed, 0xD8));
  }
  // Finishes the row from output x, including an odd last column; for fewer than 32 outputs it
  // does the whole row.
  HalveRowScalar(a, b, inWidth, outWidth, x, out);
}

int32_t TransposeRowsOfSixteen(const uint8_t* in, int32_t inStride, int32_t width, int32_t height, uint8_t* out,
                               int32_t outStride) {
  // Clearing the low four bits rounds down to a multiple of 16: 37 becomes 32, and a height below
  // 16 becomes 0, so nothing is written.
  const int32_t fullHeight = height & ~15;
  const int32_t fullWidth = width & ~15;
  // The block at column x0, row y0 of the input lands at column y0, row x0 of the output.
  for (int32_t y0 = 0; y0 < fullHeight; y0 += 16)
    for (int32_t x0 = 0; x0 < fullWidth; x0 += 16)
      TransposeSixteen(in + size_t(y0) * inStride + x0, inStride, out + size_t(x0) * outStride + y0, outStride);
  // Columns to the right of the last full block, for these rows only. For 40 x 37 the blocks cover
  // 32 x 32, this loop takes columns 32-39 of rows 0-31, and TransposeBlock does rows 32-36.
  for (int32_t y = 0; y < fullHeight; ++y)
    for (int32_t x = fullWidth; x < width; ++x)
      out[size_t(x) * outStride + y] = in[size_t(y) * inStride + x];
  return fullHeight;
}

} // namespace ldk

#endif
