/*
 * Blends rows of 32-bit pixels over others, with or without an extra fade, and multiplies rows by
 * per-channel factors; alpha sits in the top byte. Each public function walks a row with one index
 * that it passes by reference from the widest vector body the build and processor offer down to a
 * one-pixel loop, so each stage continues where the previous one stopped. The vector bodies repeat
 * the one-pixel arithmetic bit for bit, so a pixel's result does not depend on its position or on
 * the processor. A change to one formula therefore has to be made in its scalar, SSE2 and AVX2
 * forms together.
 */
#include "engine/pixel_blend.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
// Set only where the compiler knows the GCC target attribute and __builtin_cpu_supports, which let
// AVX2 code be compiled and chosen at run time even if the build does not enable AVX2 in general.
#define VOLTARA_HAVE_AVX2_PATH 1
#endif

namespace eng {

namespace {

// The source colour is not premultiplied: it is weighted by its alpha here. Products are shifted
// by 8 instead of divided by 255, which loses a little: 255 over 255 at alpha 128 gives 127 + 126
// = 253. The early returns for alpha 0 and 255 keep those pixels exact, where the formula would
// turn 255 into 254.
uint32_t BlendOne(uint32_t s, uint32_t d) {
  const uint32_t a = s >> 24;
  if (a == 0) return d;
  if (a == 255) return s;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t sc = (s >> shift) & 0xff, dc = (d >> shift) & 0xff;
    // The alpha channel is not weighted by itself, so it takes 255 as its factor. The two products
    // then total at most 255 * 255, and no channel carries into the next.
    const uint32_t m = shift == 24 ? 255 : a;
    out |= (((sc * m) >> 8) + ((dc * (255 - a)) >> 8)) << shift;
  }
  return out;
}

// Divides by 255 exactly, so it needs no special case for a clear or opaque pixel: at a = 0 the
// destination comes out unchanged. With alpha 255 and fade 128, a is 128, and colour 200 over 100
// gives 100 + 49 = 149. An opaque destination stays opaque, here 128 + 127.
uint32_t BlendOneFaded(uint32_t s, uint32_t d, uint32_t fade) {
  const uint32_t a = ((s >> 24) * fade) / 255;
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t sc = (s >> shift) & 0xff;
    if (a < 255) sc = sc * a / 255;
    const uint32_t dc = (d >> shift) & 0xff;
    out |= (sc + ((255 - a) * dc) / 255) << shift;
  }
  const uint32_t da = d >> 24;
  out |= (a + ((255 - a) * da) / 255) << 24;
  return out;
}

// k[0] scales the lowest byte and k[3] the alpha; a factor of 255 leaves its channel as it was.
uint32_t TintOne(uint32_t p, const uint8_t k[4]) {
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c) out |= (((p >> (8 * c)) & 0xff) * k[c] / 255) << (8 * c);
  return out;
}

// The vector bodies below divide by 255 exactly: for 0 <= x <= 255 * 255, x / 255 rounded down is
// ((x + 1) * 257) >> 16, which is one unsigned high multiply of 16-bit lanes.

#if defined(__SSE2__)
inline __m128i Div255(__m128i x) {
  // For example, 32640 gives 128 and 32639 gives 127, as true division does. x + 1 reaches 65026,
  // above the signed 16-bit range, so the multiply has to be the unsigned one.
  return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_set1_epi16(257));
}

// Each pixel's alpha (32-bit lanes, value below 256) in all four 16-bit lanes of that pixel.
inline void SpreadAlpha(__m128i a, __m128i& lo, __m128i& hi) {
  // Alpha 0x80 becomes 0x00800080, and the unpacks double that to four lanes. lo holds pixels 0
  // and 1 and hi pixels 2 and 3, the same split as unpacking the colour bytes.
  const __m128i a16 = _mm_or_si128(a, _mm_slli_epi32(a, 16));
  lo = _mm_unpacklo_epi32(a16, a16);
  hi = _mm_unpackhi_epi32(a16, a16);
}

// Handles whole groups of four and leaves i at the first pixel not done, with up to three
// remaining for the caller. Loads and stores are the unaligned kind, so a row may start at any
// pixel.
void BlendOverSse2(const uint32_t* src, uint32_t* dst, int& i, int n) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i full = _mm_set1_epi32(255);
  const __m128i inverse = _mm_set1_epi16(255);
  // ORed onto the spread alpha, this forces the factor of each alpha lane to 255, like m in
  // BlendOne.
  const __m128i alphaLanes = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
  for (; i + 4 <= n; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i a = _mm_srli_epi32(s, 24);
    const __m128i clear = _mm_cmpeq_epi32(a, zero);
    // Four clear pixels leave the destination as it is, so it is neither read nor written.
    if (_mm_movemask_epi8(clear) == 0xFFFF) continue;
    const __m128i opaque = _mm_cmpeq_epi32(a, full);
    if (_mm_movemask_epi8(opaque) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
      continue;
    }
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    __m128i aLo, aHi;
    SpreadAlpha(a, aLo, aHi);
    const __m128i sLo = _mm_unpacklo_epi8(s, zero), sHi = _mm_unpackhi_epi8(s, zero);
    const __m128i dLo = _mm_unpacklo_epi8(d, zero), dHi = _mm_unpackhi_epi8(d, zero);
    // Alpha is at most 255, so XOR with 255 yields 255 - alpha. The products fit in 16 unsigned
    // bits, which is why the shift must be the logical one.
    const __m128i lo = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(sLo, _mm_or_si128(aLo, alphaLanes)), 8),
                                     _mm_srli_epi16(_mm_mullo_epi16(dLo, _mm_xor_si128(aLo, inverse)), 8));
    const __m128i hi = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(sHi, _mm_or_si128(aHi, alphaLanes)), 8),
                                     _mm_srli_epi16(_mm_mullo_epi16(dHi, _mm_xor_si128(aHi, inverse)), 8));
    __m128i out = _mm_packus_epi16(lo, hi);
    // In a mixed group the formula has also run on opaque and clear pixels and darkened them
    // slightly. The masks put back the exact source or destination, matching the early returns of
    // BlendOne.
    out = _mm_or_si128(_mm_and_si128(opaque, s), _mm_andnot_si128(opaque, out));
    out = _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, out));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
  }
}

// BlendOneFaded on four pixels at a time. Exact division makes clear and opaque pixels come out
// right by themselves, so no masks restore them afterwards.
void BlendFadedSse2(const uint32_t* src, uint32_t* dst, int& i, int n, uint8_t fade) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i fade32 = _mm_set1_epi32(fade);
  const __m128i inverse = _mm_set1_epi16(255);
  // Here the alpha lanes are all ones because they select between two values; in BlendOverSse2 the
  // 255 is a multiplier.
  const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  for (; i + 4 <= n; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    // The faded alpha, a * fade / 255, in the low half of each pixel's 32 bits.
    const __m128i a = Div255(_mm_mullo_epi16(_mm_srli_epi32(s, 24), fade32));
    // SpreadAlpha ORs a shifted copy into the upper half of each pixel, so that half must be zero.
    const __m128i a32 = _mm_and_si128(a, _mm_set1_epi32(0xffff));
    __m128i aLo, aHi;
    SpreadAlpha(a32, aLo, aHi);
    const __m128i sLo = _mm_unpacklo_epi8(s, zero), sHi = _mm_unpackhi_epi8(s, zero);
    const __m128i dLo = _mm_unpacklo_epi8(d, zero), dHi = _mm_unpackhi_epi8(d, zero);
    // Colours weighted by the faded alpha; the alpha lane carries that alpha itself.
    __m128i cLo = Div255(_mm_mullo_epi16(sLo, aLo)), cHi = Div255(_mm_mullo_epi16(sHi, aHi));
    // The multiply left source alpha times faded alpha in the alpha lane, which would count alpha
    // twice; it is replaced by the faded alpha.
    cLo = _mm_or_si128(_mm_andnot_si128(alphaLanes, cLo), _mm_and_si128(alphaLanes, aLo));
    cHi = _mm_or_si128(_mm_andnot_si128(alphaLanes, cHi), _mm_and_si128(alphaLanes, aHi));
    const __m128i lo = _mm_add_epi16(cLo, Div255(_mm_mullo_epi16(dLo, _mm_xor_si128(aLo, inverse))));
    const __m128i hi = _mm_add_epi16(cHi, Div255(_mm_mullo_epi16(dHi, _mm_xor_si128(aHi, inverse))));
    // Each lane is at most a + (255 - a) = 255, so the saturating pack never clips.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
  }
}

void TintSse2(uint32_t* pixels, int& i, int n, const uint8_t k[4]) {
  const __m128i zero = _mm_setzero_si128();
  // Arguments run from the highest lane down, so k[0] lands on the lowest byte of each pixel.
  const __m128i factors = _mm_set_epi16(k[3], k[2], k[1], k[0], k[3], k[2], k[1], k[0]);
  for (; i + 4 <= n; i += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
    const __m128i lo = Div255(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), factors));
    const __m128i hi = Div255(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), factors));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), _mm_packus_epi16(lo, hi));
  }
}
#endif

#if defined(VOLTARA_HAVE_AVX2_PATH)
// The same bodies eight pixels at a time, for processors that have AVX2 (picked at run time).
#define VOLTARA_AVX2 __attribute__((target("avx2")))

VOLTARA_AVX2 inline __m256i Div255x8(__m256i x) {
  return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(1)), _mm256_set1_epi16(257));
}

// The 256-bit unpacks work within each 128-bit half, so lo holds pixels 0, 1, 4 and 5 and hi holds
// 2, 3, 6 and 7. The colour unpacks split the same way and the final pack reverses it, so no
// permute is needed.
VOLTARA_AVX2 inline void SpreadAlphaX8(__m256i a, __m256i& lo, __m256i& hi) {
  const __m256i a16 = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
  lo = _mm256_unpacklo_epi32(a16, a16);
  hi = _mm256_unpackhi_epi32(a16, a16);
}

// The lanes of the last n < 8 pixels of a row, for loads and stores that touch only those.
VOLTARA_AVX2 inline __m256i TailMask(int n) {
  // With n = 3, lanes 0 to 2 become all ones and the rest zero. Masked loads return zero for the
  // other lanes and masked stores leave their memory alone.
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

VOLTARA_AVX2 inline __m256i BlendOverX8(__m256i s, __m256i d) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i inverse = _mm256_set1_epi16(255);
  const __m256i alphaLanes = _mm256_set_epi16(255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0);
  const __m256i a = _mm256_srli_epi32(s, 24);
  const __m256i clear = _mm256_cmpeq_epi32(a, zero);
  const __m256i opaque = _mm256_cmpeq_epi32(a, _mm256_set1_epi32(255));
  __m256i aLo, aHi;
  SpreadAlphaX8(a, aLo, aHi);
  const __m256i sLo = _mm256_unpacklo_epi8(s, zero), sHi = _mm256_unpackhi_epi8(s, zero);
  const __m256i dLo = _mm256_unpacklo_epi8(d, zero), dHi = _mm256_unpackhi_epi8(d, zero);
  const __m256i lo =
      _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(sLo, _mm256_or_si256(aLo, alphaLanes)), 8),
                       _mm256_srli_epi16(_mm256_mullo_epi16(dLo, _mm256_xor_si256(aLo, inverse)), 8));
  const __m256i hi =
      _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(sHi, _mm256_or_si256(aHi, alphaLanes)), 8),
                       _mm256_srli_epi16(_mm256_mullo_epi16(dHi, _mm256_xor_si256(aHi, inverse)), 8));
  __m256i out = _mm256_packus_epi16(lo, hi);
  // blendv takes its second operand where the mask is set. No pixel is both opaque and clear, so
  // the order of the two selections does not matter.
  out = _mm256_blendv_epi8(out, s, opaque);
  return _mm256_blendv_epi8(out, d, clear);
}

VOLTARA_AVX2 void BlendOverAvx2(const uint32_t* src, uint32_t* dst, int& i, int n) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i full = _mm256_set1_epi32(255);
  for (; i + 8 <= n; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i a = _mm256_srli_epi32(s, 24);
    // All 32 mask bits set read as -1 in an int, where the 16-byte version compares with 0xFFFF.
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(a, zero)) == -1) continue;
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(a, full)) == -1) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), s);
      continue;
    }
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), BlendOverX8(s, d));
  }
  // The last few pixels in the same arithmetic, touching no memory past the row.
  if (i < n) {
    const __m256i mask = TailMask(n - i);
    const __m256i s = _mm256_maskload_epi32(reinterpret_cast<const int*>(src + i), mask);
    const __m256i d = _mm256_maskload_epi32(reinterpret_cast<const int*>(dst + i), mask);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(dst + i), mask, BlendOverX8(s, d));
    // Marks the row as finished, so the SSE2 and scalar loops that follow in the caller do
    // nothing.
    i = n;
  }
}

// Shared by the full groups and the masked tail, which keeps their arithmetic identical. fade32
// must hold the fade in the low half of each 32-bit lane with zero above it.
VOLTARA_AVX2 inline __m256i BlendFadedX8(__m256i s, __m256i d, __m256i fade32) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i inverse = _mm256_set1_epi16(255);
  const __m256i alphaLanes = _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0);
  const __m256i a = Div255x8(_mm256_mullo_epi16(_mm256_srli_epi32(s, 24), fade32));
  const __m256i a32 = _mm256_and_si256(a, _mm256_set1_epi32(0xffff));
  __m256i aLo, aHi;
  SpreadAlphaX8(a32, aLo, aHi);
  const __m256i sLo = _mm256_unpacklo_epi8(s, zero), sHi = _mm256_unpackhi_epi8(s, zero);
  const __m256i dLo = _mm256_unpacklo_epi8(d, zero), dHi = _mm256_unpackhi_epi8(d, zero);
  __m256i cLo = Div255x8(_mm256_mullo_epi16(sLo, aLo)), cHi = Div255x8(_mm256_mullo_epi16(sHi, aHi));
  // As in BlendFadedSse2, the alpha lanes take the faded alpha itself.
  cLo = _mm256_blendv_epi8(cLo, aLo, alphaLanes);
  cHi = _mm256_blendv_epi8(cHi, aHi, alphaLanes);
  const __m256i lo = _mm256_add_epi16(cLo, Div255x8(_mm256_mullo_epi16(dLo, _mm256_xor_si256(aLo, inverse))));
  const __m256i hi = _mm256_add_epi16(cHi, Div255x8(_mm256_mullo_epi16(dHi, _mm256_xor_si256(aHi, inverse))));
  return _mm256_packus_epi16(lo, hi);
}

VOLTARA_AVX2 void BlendFadedAvx2(const uint32_t* src, uint32_t* dst, int& i, int n, uint8_t fade) {
  const __m256i fade32 = _mm256_set1_epi32(fade);
  for (; i + 8 <= n; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), BlendFadedX8(s, d, fade32));
  }
  if (i < n) {
    const __m256i mask = TailMask(n - i);
    const __m256i s = _mm256_maskload_epi32(reinterpret_cast<const int*>(src + i), mask);
    const __m256i d = _mm256_maskload_epi32(reinterpret_cast<const int*>(dst + i), mask);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(dst + i), mask, BlendFadedX8(s, d, fade32));
    i = n;
  }
}

VOLTARA_AVX2 inline __m256i TintX8(__m256i p, __m256i factors) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lo = Div255x8(_mm256_mullo_epi16(_mm256_unpacklo_epi8(p, zero), factors));
  const __m256i hi = Div255x8(_mm256_mullo_epi16(_mm256_unpackhi_epi8(p, zero), factors));
  return _mm256_packus_epi16(lo, hi);
}

VOLTARA_AVX2 void TintAvx2(uint32_t* pixels, int& i, int n, const uint8_t k[4]) {
  // The four factors repeat once per pixel, two pixels in each 128-bit half, to line up with the
  // unpacked bytes.
  const __m256i factors = _mm256_set_epi16(k[3], k[2], k[1], k[0], k[3], k[2], k[1], k[0], k[3], k[2], k[1], k[0],
                                           k[3], k[2], k[1], k[0]);
  for (; i + 8 <= n; i += 8) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i), TintX8(p, factors));
  }
  if (i < n) {
    const __m256i mask = TailMask(n - i);
    const __m256i p = _mm256_maskload_epi32(reinterpret_cast<const int*>(pixels + i), mask);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(pixels + i), mask, TintX8(p, factors));
    i = n;
  }
}

bool HasAvx2() {
  // The processor is asked once, on the first call; later calls reuse the answer.
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#else
bool HasAvx2() { return false; }
#endif

}  // namespace

// With n = 13, AVX2 does 8 pixels and then 5 through the mask; with SSE2 alone it is 12 and then
// one in the scalar loop. An n of zero or less touches nothing. The rows must not partly overlap,
// since the vector bodies read several pixels before writing any.
void BlendPixelsOver(const uint32_t* src, uint32_t* dst, int n) {
  int i = 0;
#if defined(VOLTARA_HAVE_AVX2_PATH)
  if (HasAvx2()) BlendOverAvx2(src, dst, i, n);
#endif
#if defined(__SSE2__)
  BlendOverSse2(src, dst, i, n);
#endif
  for (; i < n; ++i) dst[i] = BlendOne(src[i], dst[i]);
}

// A fade of 255 does not give the same bytes as BlendPixelsOver, because the rounding differs: 255
// over 255 at alpha 128 is 255 here and 253 there. A fade of 0 leaves dst unchanged.
void BlendPixelsOverFaded(const uint32_t* src, uint32_t* dst, int n, uint8_t fade) {
  int i = 0;
#if defined(VOLTARA_HAVE_AVX2_PATH)
  if (HasAvx2()) BlendFadedAvx2(src, dst, i, n, fade);
#endif
#if defined(__SSE2__)
  BlendFadedSse2(src, dst, i, n, fade);
#endif
  for (; i < n; ++i) dst[i] = BlendOneFaded(src[i], dst[i], fade);
}

// Works in place, and scales alpha by factors[3] independently of the colours.
void TintPixels(uint32_t* pixels, int n, const uint8_t factors[4]) {
  int i = 0;
#if defined(VOLTARA_HAVE_AVX2_PATH)
  if (HasAvx2()) TintAvx2(pixels, i, n, factors);
#endif
#if defined(__SSE2__)
  TintSse2(pixels, i, n, factors);
#endif
  for (; i < n; ++i) pixels[i] = TintOne(pixels[i], factors);
}

}  // namespace eng
