#pragma once
// A picture scaled linearly the way SDL_SoftStretchLinear scales it, bit for bit, but one output row
// (or part of a row) at a time, so that a piece drawn at a passing size can be scaled straight into
// the row being blended instead of into a whole new picture first.
#include <cstdint>
#include <utility>
#include <vector>

namespace eng {

class LinearStretch {
 public:
  // How the two passes of the filter meet: SDL's vector code keeps the vertical pass's fraction
  // for the horizontal pass; its plain C code drops it in between.
  enum class Rounding : uint8_t { Unknown, Once, Twice };

  // The rounding that SDL_SoftStretchLinear of the SDL this program runs with uses, found once by
  // scaling a few small test pictures both ways; Unknown when neither matches (callers then let
  // SDL scale).
  static Rounding SdlRounding();

  // For each of dstN output pixels along one axis, the first and last source pixel its value is
  // made from (the last may carry no weight), when srcN pixels are scaled to dstN.
  static void SourceSpans(int srcN, int dstN, std::vector<std::pair<int, int>>& out);

  // Sets up scaling a source region of srcW x srcH pixels to dstW x dstH. Sizes up to 65535.
  // The scratch buffers are kept, so one object reused for many pieces allocates only to grow.
  void Prepare(int srcW, int srcH, int dstW, int dstH, Rounding rounding);
  // Output pixels [x0, x1) of output row y into out. `src` is the top-left pixel of the source
  // region, `pitch` its row length in bytes; pixels are 32-bit with 8-bit channels. With `tint`,
  // the pixels come out as TintPixels with those factors would make them.
  void Row(const uint8_t* src, int pitch, int y, int x0, int x1, uint32_t* out, const uint8_t* tint = nullptr);
  // The output columns [x0, x1) that the parts of rows asked for next (until the next Prepare) lie
  // within. A piece scaled up is then scaled across once per source row over all of them, and
  // rows drawn in parts of varying width (a round picture, a picture partly covered) share that
  // work instead of scaling each part's source rows across again. Gives the same pixels.
  void SetColumnRange(int x0, int x1);

 private:
  int srcW_ = 0, srcH_ = 0, dstW_ = 0, dstH_ = 0;
  Rounding rounding_ = Rounding::Once;
  // Per output column: the left source column of its pair and the pair's weights (weight of the
  // left column in the low 16 bits, of the right one in the high 16 bits, in 128ths).
  std::vector<int> column_;
  std::vector<uint32_t> weights_;
  // Per output row: the same for the pair of source rows (equal rows at the edges).
  int rowStart_ = 0, rowStep_ = 0, rowPadTop_ = 0, rowPadBottom_ = 0;
  // One row's vertical pass over the source columns it needs: four 16-bit channels a column.
  std::vector<uint16_t> vertical_;
  // With one rounding the two passes can go the other way round: source rows scaled across first
  // (four 16-bit channels an output pixel), kept for the next output rows that share them.
  struct AcrossRow {
    const uint8_t* src = nullptr;
    uint64_t piece = 0;
    int row = -1, x0 = 0, x1 = 0;
    std::vector<uint16_t> values;
  };
  AcrossRow across_[2];
  uint64_t piece_ = 0;  // counts Prepare calls
  int rangeX0_ = 0, rangeX1_ = 0;  // see SetColumnRange (empty: none)
  // The upper source row of output row `y` and the lower one's weight; false at the padded
  // edges, where one source row is used alone (frac 0).
  bool SourceRows(int y, int& row, int& frac) const;
  AcrossRow* FindAcross(const uint8_t* src, int row, int x0, int x1);
  AcrossRow& FillAcross(AcrossRow& a, const uint8_t* src, int pitch, int row, int x0, int x1);
  void RowAcrossFirst(const uint8_t* src, int pitch, int y, int x0, int x1, uint32_t* out, const uint8_t* tint);
};

}  // namespace eng
