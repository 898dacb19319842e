#include "engine/linear_stretch.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "engine/pixel_blend.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define VOLTARA_HAVE_AVX2_PATH 1
#endif

namespace eng {

namespace {

// SDL's filter works in 16.16 fixed point and weighs the two neighbours in 128ths.
constexpr int kFracBits = 7;
constexpr int kFracOne = 1 << kFracBits;

struct Axis {
  int start = 0, step = 0, padLow = 0, padHigh = 0;
};

// Where the first output pixel's centre falls in the source and how far each next one moves, and
// how many output pixels at either end only repeat the edge pixel (as SDL works them out).
Axis AxisFor(int srcN, int dstN) {
  Axis a;
  a.step = int((uint32_t(srcN) << 16) / uint32_t(dstN));
  const int64_t half = int64_t(a.step) * 0x8000;
  a.start = int((half + 0x8000) >> 16) - 0x8000;
  int sum = a.start;
  for (int i = 0; i < dstN; ++i, sum += a.step) {
    if (sum < 0) {
      ++a.padLow;
    } else if (int(uint32_t(sum) >> 16) > srcN - 2) {
      ++a.padHigh;
    }
  }
  return a;
}

int Frac(int fp) { return (fp >> (16 - kFracBits)) & (kFracOne - 1); }

#if defined(VOLTARA_HAVE_AVX2_PATH)
// The two passes four and eight pixels at a time, for processors that have AVX2 (picked at run
// time), with the same arithmetic as the SSE2 bodies.
#define VOLTARA_AVX2 __attribute__((target("avx2")))

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// Source row `r` scaled across into output columns [x, x1) of `v` (which starts at column x0), four
// at a time while each pixel's pair of source columns lies within the row.
VOLTARA_AVX2 void AcrossAvx2(const uint8_t* r, const int* col, const uint32_t* wt, int lastPair, int& x, int x0,
                             int x1, uint16_t* v) {
  const __m256i zero = _mm256_setzero_si256();
  // Per pair of pixels (left, right), the channels interleaved: l0 r0 l1 r1 l2 r2 l3 r3.
  const __m256i interleave = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2,
                                              6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  const __m256i evenWeights = _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2);
  const __m256i oddWeights = _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3);
  for (; x + 4 <= x1 && col[x + 3] <= lastPair; x += 4) {
    const __m128i first = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r + size_t(col[x]) * 4)),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r + size_t(col[x + 1]) * 4)));
    const __m128i second =
        _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r + size_t(col[x + 2]) * 4)),
                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r + size_t(col[x + 3]) * 4)));
    // Lane 0: output pixels x and x + 1; lane 1: x + 2 and x + 3.
    const __m256i pairs = _mm256_shuffle_epi8(_mm256_set_m128i(second, first), interleave);
    const __m256i w = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(wt + x)));
    const __m256i even = _mm256_madd_epi16(_mm256_unpacklo_epi8(pairs, zero), _mm256_permutevar8x32_epi32(w, evenWeights));
    const __m256i odd = _mm256_madd_epi16(_mm256_unpackhi_epi8(pairs, zero), _mm256_permutevar8x32_epi32(w, oddWeights));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(v + size_t(x - x0) * 4), _mm256_packs_epi32(even, odd));
  }
}

// Four output pixels from the two rows scaled across, `a` and `b`, at pixel i: lane 0 holds
// pixels i and i + 1, lane 1 pixels i + 2 and i + 3 (16-bit channels).
VOLTARA_AVX2 inline __m256i DownFour(const uint16_t* a, const uint16_t* b, __m256i weights, int i) {
  const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + size_t(i) * 4));
  const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + size_t(i) * 4));
  const __m256i lo = _mm256_srli_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(p, q), weights), 2 * kFracBits);
  const __m256i hi = _mm256_srli_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(p, q), weights), 2 * kFracBits);
  return _mm256_packs_epi32(lo, hi);
}

// v * k / 255 rounded down in each 16-bit lane (v, k at most 255): ((x + 1) * 257) >> 16.
VOLTARA_AVX2 inline __m256i TintLanes(__m256i v, __m256i k) {
  return _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(v, k), _mm256_set1_epi16(1)), _mm256_set1_epi16(257));
}

// Output pixels [x, n) from `a` and `b`, weighed w0 and w1, eight at a time, tinted by the
// factors `tint` (byte order of the pixels) when given.
VOLTARA_AVX2 void DownAvx2(const uint16_t* a, const uint16_t* b, int w0, int w1, int& x, int n, uint32_t* out,
                           const uint8_t* tint) {
  const __m256i weights = _mm256_set1_epi32(int(uint32_t(w0) | uint32_t(w1) << 16));
  const __m256i k = tint ? _mm256_setr_epi16(tint[0], tint[1], tint[2], tint[3], tint[0], tint[1], tint[2], tint[3],
                                             tint[0], tint[1], tint[2], tint[3], tint[0], tint[1], tint[2], tint[3])
                         : _mm256_setzero_si256();
  for (; x + 8 <= n; x += 8) {
    __m256i first = DownFour(a, b, weights, x), second = DownFour(a, b, weights, x + 4);
    if (tint) first = TintLanes(first, k), second = TintLanes(second, k);
    // Packed per lane: pixels i, i + 1, i + 4, i + 5 | i + 2, i + 3, i + 6, i + 7; put in order.
    const __m256i packed = _mm256_packus_epi16(first, second);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_permute4x64_epi64(packed, 0xD8));
  }
}
#endif

}  // namespace

void LinearStretch::Prepare(int srcW, int srcH, int dstW, int dstH, Rounding rounding) {
  srcW_ = std::max(1, srcW), srcH_ = std::max(1, srcH);
  dstW_ = std::max(1, dstW), dstH_ = std::max(1, dstH);
  rounding_ = rounding;
  const Axis x = AxisFor(srcW_, dstW_);
  column_.resize(size_t(dstW_));
  weights_.resize(size_t(dstW_));
  for (int i = 0; i < dstW_; ++i) {
    int index = 0, frac = 0;
    if (i < x.padLow) {
      index = 0, frac = 0;
    } else if (i >= dstW_ - x.padHigh) {
      // The last source column, as the right one of the last pair.
      index = std::max(0, srcW_ - 2), frac = srcW_ >= 2 ? kFracOne : 0;
    } else {
      const int fp = x.start + i * x.step;
      index = int(uint32_t(fp) >> 16), frac = Frac(fp);
    }
    column_[size_t(i)] = index;
    weights_[size_t(i)] = uint32_t(kFracOne - frac) | uint32_t(frac) << 16;
  }
  const Axis y = AxisFor(srcH_, dstH_);
  rowStart_ = y.start, rowStep_ = y.step, rowPadTop_ = y.padLow, rowPadBottom_ = y.padHigh;
  rangeX0_ = rangeX1_ = 0;
  ++piece_;
}

void LinearStretch::SetColumnRange(int x0, int x1) {
  rangeX0_ = std::max(0, x0), rangeX1_ = std::min(dstW_, x1);
}

void LinearStretch::SourceSpans(int srcN, int dstN, std::vector<std::pair<int, int>>& out) {
  srcN = std::max(1, srcN), dstN = std::max(1, dstN);
  const Axis a = AxisFor(srcN, dstN);
  out.resize(size_t(dstN));
  for (int i = 0; i < dstN; ++i) {
    int first = 0;
    if (i < a.padLow) {
      first = 0;
    } else if (i >= dstN - a.padHigh) {
      first = std::max(0, srcN - 2);
    } else {
      first = int(uint32_t(a.start + i * a.step) >> 16);
    }
    out[size_t(i)] = {first, std::min(srcN - 1, first + 1)};
  }
}

LinearStretch::AcrossRow* LinearStretch::FindAcross(const uint8_t* src, int row, int x0, int x1) {
  for (AcrossRow& a : across_) {
    if (a.piece == piece_ && a.src == src && a.row == row && a.x0 <= x0 && x1 <= a.x1) return &a;
  }
  return nullptr;
}

// Source row `row` scaled across to output columns [x0, x1) into `a`, unrounded (at most 128 * 255).
LinearStretch::AcrossRow& LinearStretch::FillAcross(AcrossRow& a, const uint8_t* src, int pitch, int row, int x0,
                                                    int x1) {
  a.src = src, a.piece = piece_, a.row = row, a.x0 = x0, a.x1 = x1;
  a.values.resize(size_t(x1 - x0) * 4 + 8);
  const uint8_t* r = src + size_t(row) * size_t(pitch);
  uint16_t* v = a.values.data();
  const int* col = column_.data();
  const uint32_t* wt = weights_.data();
  // The right neighbour of the last column has no weight and need not exist.
  const int lastPair = srcW_ - 2;
  int x = x0;
#if defined(VOLTARA_HAVE_AVX2_PATH)
  if (HasAvx2()) AcrossAvx2(r, col, wt, lastPair, x, x0, x1, v);
#endif
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  auto pair = [&](int xx) {
    const int c = col[xx];
    __m128i p;
    if (c <= lastPair) {
      p = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r + size_t(c) * 4));
    } else {
      p = _mm_cvtsi32_si128(*reinterpret_cast<const int*>(r + size_t(c) * 4));
    }
    p = _mm_unpacklo_epi8(p, zero);
    const __m128i pairs = _mm_unpacklo_epi16(p, _mm_srli_si128(p, 8));
    return _mm_madd_epi16(pairs, _mm_set1_epi32(int(wt[xx])));
  };
  for (; x + 2 <= x1; x += 2) {
    const __m128i two = _mm_packs_epi32(pair(x), pair(x + 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v + size_t(x - x0) * 4), two);
  }
#endif
  for (; x < x1; ++x) {
    const uint8_t* p = r + size_t(col[x]) * 4;
    const uint32_t wl = wt[x] & 0xffff, wr = wt[x] >> 16;
    const bool right = col[x] <= lastPair;
    for (int ch = 0; ch < 4; ++ch) {
      v[size_t(x - x0) * 4 + size_t(ch)] = uint16_t(wl * p[ch] + (right ? wr * p[ch + 4] : 0));
    }
  }
  return a;
}

bool LinearStretch::SourceRows(int y, int& row, int& frac) const {
  frac = 0;
  if (y < rowPadTop_) {
    row = 0;
    return false;
  }
  if (y > dstH_ - 1 - rowPadBottom_) {
    row = srcH_ - 1;
    return false;
  }
  const int fp = rowStart_ + y * rowStep_;
  row = int(uint32_t(fp) >> 16);
  frac = Frac(fp);
  return true;
}

void LinearStretch::RowAcrossFirst(const uint8_t* src, int pitch, int y, int x0, int x1, uint32_t* out,
                                   const uint8_t* tint) {
  int row = 0, frac = 0;
  const bool pair = SourceRows(y, row, frac);
  // Both rows of the pair at once, each in its own slot; going down the piece, the lower row of
  // one output row is the upper row of the next. Scaled up, each source row serves more than one
  // output row: it is scaled across over the whole column range given, for all of them.
  int f0 = x0, f1 = x1;
  if (dstH_ > srcH_ && rangeX0_ <= x0 && x1 <= rangeX1_) f0 = rangeX0_, f1 = rangeX1_;
  AcrossRow* upper = FindAcross(src, row, x0, x1);
  AcrossRow* lower = pair ? FindAcross(src, row + 1, x0, x1) : nullptr;
  if (!upper) upper = &FillAcross(lower == &across_[0] ? across_[1] : across_[0], src, pitch, row, f0, f1);
  if (pair && !lower) lower = &FillAcross(upper == &across_[0] ? across_[1] : across_[0], src, pitch, row + 1, f0, f1);
  if (!pair) lower = upper;
  const uint16_t* a = upper->values.data() + size_t(x0 - upper->x0) * 4;
  const uint16_t* b = lower->values.data() + size_t(x0 - lower->x0) * 4;
  const int w0 = kFracOne - frac, w1 = frac;
  const int n = x1 - x0;
  int x = 0;
#if defined(VOLTARA_HAVE_AVX2_PATH)
  if (HasAvx2()) DownAvx2(a, b, w0, w1, x, n, out, tint);
#endif
  const int tintFrom = x;  // pixels before this came out tinted
#if defined(__SSE2__)
  const __m128i weights = _mm_set1_epi32(int(uint32_t(w0) | uint32_t(w1) << 16));
  auto two = [&](int i) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + size_t(i) * 4));
    const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + size_t(i) * 4));
    const __m128i lo = _mm_srli_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(p, q), weights), 2 * kFracBits);
    const __m128i hi = _mm_srli_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(p, q), weights), 2 * kFracBits);
    return _mm_packs_epi32(lo, hi);
  };
  for (; x + 4 <= n; x += 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(two(x), two(x + 2)));
  }
#endif
  for (; x < n; ++x) {
    uint32_t px = 0;
    for (int ch = 0; ch < 4; ++ch) {
      const uint32_t sum = uint32_t(w0) * a[size_t(x) * 4 + size_t(ch)] + uint32_t(w1) * b[size_t(x) * 4 + size_t(ch)];
      px |= (sum >> (2 * kFracBits)) << (8 * ch);
    }
    out[x] = px;
  }
  if (tint && tintFrom < n) TintPixels(out + tintFrom, n - tintFrom, tint);
}

void LinearStretch::Row(const uint8_t* src, int pitch, int y, int x0, int x1, uint32_t* out, const uint8_t* tint) {
  x0 = std::max(0, x0), x1 = std::min(dstW_, x1);
  if (x1 <= x0 || y < 0 || y >= dstH_) return;
  if (rounding_ == Rounding::Once) {
    RowAcrossFirst(src, pitch, y, x0, x1, out, tint);
    return;
  }
  // The pair of source rows and the lower one's weight.
  int row = 0, frac = 0;
  const bool pair = SourceRows(y, row, frac);
  const uint8_t* r0 = src + size_t(row) * size_t(pitch);
  const uint8_t* r1 = pair ? r0 + pitch : r0;
  const int w0 = kFracOne - frac, w1 = frac;
  const bool twice = rounding_ == Rounding::Twice;

  // The vertical pass over the source columns these output pixels read (one more past the last
  // for the right neighbour, zero beyond the source's edge, where its weight is zero anyway).
  const int first = column_[size_t(x0)];
  const int last = column_[size_t(x1 - 1)] + 1;
  const int count = last - first + 1;
  vertical_.resize(size_t(count) * 4 + 8);
  uint16_t* v = vertical_.data();
  const int inside = std::min(last, srcW_ - 1) - first + 1;
  int c = 0;
#if defined(__SSE2__)
  {
    const __m128i zero = _mm_setzero_si128();
    const __m128i k0 = _mm_set1_epi16(int16_t(w0)), k1 = _mm_set1_epi16(int16_t(w1));
    for (; c + 4 <= inside; c += 4) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + size_t(first + c) * 4));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + size_t(first + c) * 4));
      __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), k0),
                                 _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), k1));
      __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), k0),
                                 _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), k1));
      if (twice) lo = _mm_srli_epi16(lo, kFracBits), hi = _mm_srli_epi16(hi, kFracBits);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(v + size_t(c) * 4), lo);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(v + size_t(c) * 4 + 8), hi);
    }
  }
#endif
  for (; c < inside; ++c) {
    const uint8_t* a = r0 + size_t(first + c) * 4;
    const uint8_t* b = r1 + size_t(first + c) * 4;
    for (int ch = 0; ch < 4; ++ch) {
      const int sum = w0 * a[ch] + w1 * b[ch];
      v[size_t(c) * 4 + size_t(ch)] = uint16_t(twice ? sum >> kFracBits : sum);
    }
  }
  for (; c < count; ++c) std::memset(v + size_t(c) * 4, 0, 8);

  // The horizontal pass: each output pixel from its pair of columns.
  const int shift = twice ? kFracBits : 2 * kFracBits;
  const int* col = column_.data();
  const uint32_t* wt = weights_.data();
  int x = x0;
#if defined(__SSE2__)
  for (; x < x1; ++x) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + size_t(col[x] - first) * 4));
    const __m128i pairs = _mm_unpacklo_epi16(p, _mm_srli_si128(p, 8));
    __m128i sum = _mm_madd_epi16(pairs, _mm_set1_epi32(int(wt[x])));
    sum = _mm_srli_epi32(sum, shift);
    sum = _mm_packs_epi32(sum, sum);
    out[x - x0] = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
  }
#endif
  for (; x < x1; ++x) {
    const uint16_t* a = v + size_t(col[x] - first) * 4;
    const uint32_t wl = wt[x] & 0xffff, wr = wt[x] >> 16;
    uint32_t px = 0;
    for (int ch = 0; ch < 4; ++ch) px |= ((wl * a[ch] + wr * a[ch + 4]) >> shift) << (8 * ch);
    out[x - x0] = px;
  }
  if (tint) TintPixels(out, x1 - x0, tint);
}

LinearStretch::Rounding LinearStretch::SdlRounding() {
  static const Rounding found = [] {
    struct Case {
      int sw, sh, dw, dh;
    } cases[] = {{37, 23, 80, 51}, {37, 23, 11, 7}, {128, 128, 120, 121}, {128, 128, 301, 300}, {1, 1, 5, 4},
                 {5, 1, 17, 3},    {1, 6, 4, 13},   {13, 40, 1, 1},       {40, 2, 39, 3},       {3, 3, 200, 2}};
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    bool once = true, twice = true;
    LinearStretch stretch;
    std::vector<uint32_t> row;
    for (const Case& c : cases) {
      SDL_Surface* from = SDL_CreateRGBSurfaceWithFormat(0, c.sw, c.sh, 32, SDL_PIXELFORMAT_RGBA32);
      SDL_Surface* to = SDL_CreateRGBSurfaceWithFormat(0, c.dw, c.dh, 32, SDL_PIXELFORMAT_RGBA32);
      bool ok = from && to;
      if (ok) {
        for (int y = 0; y < c.sh; ++y) {
          auto* p = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(from->pixels) + size_t(y) * from->pitch);
          for (int x = 0; x < c.sw; ++x) p[x] = next();
        }
        SDL_Rect s{0, 0, c.sw, c.sh}, d{0, 0, c.dw, c.dh};
        ok = SDL_SoftStretchLinear(from, &s, to, &d) == 0;
      }
      for (Rounding mode : {Rounding::Once, Rounding::Twice}) {
        if (!ok || (mode == Rounding::Once ? !once : !twice)) continue;
        stretch.Prepare(c.sw, c.sh, c.dw, c.dh, mode);
        row.assign(size_t(c.dw), 0);
        bool same = true;
        for (int y = 0; y < c.dh && same; ++y) {
          stretch.Row(static_cast<const uint8_t*>(from->pixels), from->pitch, y, 0, c.dw, row.data());
          same = std::memcmp(row.data(), static_cast<const uint8_t*>(to->pixels) + size_t(y) * to->pitch,
                             size_t(c.dw) * 4) == 0;
        }
        (mode == Rounding::Once ? once : twice) = same;
      }
      if (!ok) once = twice = false;
      if (from) SDL_FreeSurface(from);
      if (to) SDL_FreeSurface(to);
    }
    return once ? Rounding::Once : twice ? Rounding::Twice : Rounding::Unknown;
  }();
  return found;
}

}  // namespace eng
