#include "engine/renderer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <unordered_map>

#include "engine/font.h"
#include "engine/linear_stretch.h"
#include "engine/log.h"
#include "engine/pixel_blend.h"
#include "engine/sprite.h"

namespace eng {

namespace {

constexpr float kHalfW = kReferenceWidth * 0.5f;
constexpr float kHalfH = kReferenceHeight * 0.5f;
// Added to snapped pixel edges so SDL's truncation to whole pixels lands on the intended pixel.
constexpr float kEdgeBias = 0.01f;
constexpr size_t kMaxTextTextures = 512;
// The rendered texts are also bounded by their pixels: two screens' worth, at least 2 MiB. A
// screen shows far less text than that, and numbers that count up leave many runs behind.
constexpr size_t kMinTextBytes = size_t(2) << 20;
constexpr size_t kTextScreens = 2;

// A rendered text run in one colour.
struct TextEntry {
  std::string text;
  const Font* font = nullptr;
  uint32_t rgb = 0;
  SDL_Texture* texture = nullptr;
  SDL_Surface* pixels = nullptr;  // instead of the texture where the renderer draws them itself
  int w = 0, h = 0;
  uint64_t lastUse = 0;
};

void FreeText(TextEntry& e) {
  if (e.texture) SDL_DestroyTexture(e.texture);
  if (e.pixels) SDL_FreeSurface(e.pixels);
  e.texture = nullptr;
  e.pixels = nullptr;
}

// A sprite region pre-scaled to the pixel size it is drawn at, tinted and turned. SDL's software
// blitter scales a blended picture through temporary surfaces on every call, blends several times
// slower when it modulates colour or alpha, and rotates through a fresh surface; cached pieces are
// plain blended 1:1 copies instead.
struct ScaledEntry {
  uint64_t spriteId = 0;
  uint32_t rgb = 0xFFFFFF;  // the tint baked into the pixels
  uint8_t alpha = 255;      // the (quantised) opacity baked into the pixels
  uint8_t quarter = 0;      // clockwise quarter turns baked into the pixels
  SDL_Rect src{};
  int w = 0, h = 0;
  SDL_Texture* texture = nullptr;
  SDL_Surface* pixels = nullptr;  // instead of the texture where the renderer draws them itself
  bool opaque = false;
  uint64_t lastUse = 0;
  bool reused = false;  // drawn again in a later frame than the one it was made in
};

// The cached pieces are bounded by a few screens' worth of the target's pixels, at least 8 MiB:
// they are most of the memory a scene needs, and a screen needs about one screen of them.
constexpr size_t kMinScaledBytes = size_t(8) << 20;
constexpr size_t kScaledScreens = 6;

// One drawing call as damage tracking sees it: a hash of everything that decides its pixels, the
// box of logical units (top-left origin) it can touch, and the clip it was drawn under.
// The fully opaque pixels of a picture drawn at one size: per row, the run [l, r) (empty: l >= r).
struct OpaqueRows {
  int w = 0, h = 0;
  std::vector<std::pair<int16_t, int16_t>> rows;
};

struct DrawOp {
  uint64_t hash = 0;
  int l = 0, t = 0, r = 0, b = 0;
  bool clipped = false;
  int cl = 0, ct = 0, cr = 0, cb = 0;
  bool pulse = false;  // drawn by a node under a slow pulse
  // A call that may replace the pixels under part of it (a whole picture at full opacity, 1:1
  // onto an offscreen target): the picture, drawn at ow x oh pixels with its top-left corner at
  // (ox, oy), and once the frame is drawn, its opaque pixels there. Calls before it need not draw
  // those.
  const Sprite* sprite = nullptr;
  int ox = 0, oy = 0, ow = 0, oh = 0;
  const OpaqueRows* opaque = nullptr;
};

// A part of the target a later call of the same pass replaces: rows of `rows` at (x, y), within
// the box (l, t, r, b) that call draws in.
struct Cover {
  const OpaqueRows* rows = nullptr;
  int x = 0, y = 0;
  int l = 0, t = 0, r = 0, b = 0;
};

// A box of logical units (top-left origin).
struct DamageBox {
  int l = 0, t = 0, r = 0, b = 0;
  double Area() const { return double(r - l) * (b - t); }
  bool Overlaps(const DamageBox& o) const { return l < o.r && o.l < r && t < o.b && o.t < b; }
  DamageBox Union(const DamageBox& o) const {
    return {std::min(l, o.l), std::min(t, o.t), std::max(r, o.r), std::max(b, o.b)};
  }
};

struct DamageState {
  bool recording = false;
  bool valid = false;        // `last` describes the pixels on the target
  bool armed = false;        // EndRecord has decided how the next BeginFrame draws
  bool partial = false;      // ... and it redraws only the damage
  bool tracking = false;     // this frame's drawing calls are counted (they follow a record)
  bool partialNow = false;   // this frame redraws only the damage
  int dl = 0, dt = 0, dr = 0, db = 0;  // the damage box drawn in this pass, logical units
  // The damage as separate boxes (distant changes, such as two pulses far apart, need not redraw
  // everything between them); a partial frame draws the tree once per box.
  std::vector<DamageBox> boxes;
  size_t boxIndex = 0;
  int outW = 0, outH = 0;    // the output size the last frame was drawn at
  bool hasClip = false;      // the innermost clip of the drawing calls, logical units
  int cl = 0, ct = 0, cr = 0, cb = 0;
  std::vector<DrawOp> ops, last;
  std::vector<uint16_t> common;  // scratch of MatchCalls
  std::vector<uint8_t> matchedNew, matchedOld;
  std::vector<DamageBox> cutBoxes;  // the damage cut apart where boxes overlap (own clipping only)
  std::vector<size_t> opaqueOps;    // the calls of `last` that replace pixels (see DrawOp::opaque)
  std::vector<SDL_Rect> shown;  // window pixels this partial frame changed (its damage passes)
  size_t drawIndex = 0;      // drawing calls counted in this frame
  // The static layers: the target's pixels after the first `snapOps` calls of `last`, the ones
  // that stay while something drawn above them changes. Frames that change nothing below them
  // copy these pixels back instead of drawing those calls again.
  SDL_Surface* snapshot = nullptr;
  size_t snapOps = 0;        // 0: no snapshot
  size_t takeAt = 0;         // this frame takes the snapshot before this call (0: none)
  bool restore = false;      // this frame starts from the snapshot
  Color clear;               // this frame's clear colour
  size_t stableHead = 0;     // the first changed call of the last frames, and for how many
  int stableFrames = 0;
  // The layers under a cover of the whole screen (a dimming overlay under a popup or a pause
  // screen): the target's pixels after the calls `underCalls`, the ones drawn before the cover in
  // the frame that kept them. When the cover goes, the frame after starts from these pixels and
  // redraws only where its calls differ from those, instead of the whole screen.
  SDL_Surface* under = nullptr;
  std::vector<DrawOp> underCalls;
  bool underValid = false;
  size_t underAt = 0;        // this frame keeps the layers under the cover before this call (0: none)
  bool restoreUnder = false; // the next frame starts from the layers under the cover
  std::vector<DamageBox> underBoxes;  // scratch: the damage measured against `underCalls`
};

// Per-renderer state kept beside the class: its serial (textures made for it are tagged with it)
// and the texture caches.
struct RendererState {
  uint64_t serial = 0;
  SDL_Renderer* sdl = nullptr;
  // The pixel format textures are made in (0: as their pictures come): the target's own layout,
  // which SDL's software blitter blends along its fast path instead of swizzling every pixel.
  uint32_t textureFormat = 0;
  uint64_t frame = 0;
  bool software = false;
  // The renderer copies and blends 1:1 pictures into its own surface itself (an offscreen target
  // at one pixel per unit), with SDL's arithmetic but several pixels at a time.
  SDL_Surface* direct = nullptr;
  SDL_Rect clipPixels{};  // the target's clip for those, as SDL would set it
  // Pieces under a slow pulse, drawn at part opacity all the time, are blended into a scaled
  // software target (a window) by the renderer itself as well: SDL's arithmetic for those is its
  // slowest loop. `ownFades` off leaves them to SDL (tests compare the two).
  bool ownFades = true;
  SDL_Surface* fadeTarget = nullptr;  // this frame's target for those (null: SDL draws them)
  SDL_Point viewportPixels{};         // where SDL places the reference area's corner on it
  std::unordered_map<uint64_t, TextEntry> texts;
  std::unordered_map<uint64_t, ScaledEntry> scaled;
  // Pieces scaled straight into the target instead of being cached (see DrawUncachedPiece): the
  // frame each one was last asked for and not found, and the scratch rows for drawing them.
  bool scaleWhileBlending = true;
  std::unordered_map<uint64_t, uint64_t> missedAt;
  LinearStretch stretch;
  std::vector<uint32_t> rowScratch;
  size_t scaledBytes = 0;
  size_t maxScaledBytes = kMinScaledBytes;
  size_t textBytes = 0;
  size_t maxTextBytes = kMinTextBytes;
  DamageState damage;
  Renderer::FrameStats stats, lastStats;  // this frame's so far, and the last finished one's
  // Pixels that calls drawn later in the same pass replace are not drawn (offscreen, one pixel a
  // unit). `opaque` holds the opaque runs of pictures at the sizes drawn, per picture and size;
  // `cover` the parts the current call need not draw.
  bool cullCovered = true;
  std::unordered_map<uint64_t, OpaqueRows> opaque;
  std::unordered_map<uint64_t, std::vector<std::pair<int16_t, int16_t>>> sourceRuns;
  std::vector<Cover> cover;
  std::vector<std::pair<int, int>> spanScratchX, spanScratchY;
  // Per picture, the run of pixels in each row that are not fully clear; and the source columns
  // and rows of the piece being scaled straight into the target (see DrawUncachedPiece).
  std::unordered_map<uint64_t, std::vector<std::pair<int16_t, int16_t>>> shownRuns;
  std::vector<std::pair<int, int>> pieceColumns, pieceRows;
  const Sprite* pendingSprite = nullptr;  // for the next recorded call (see DrawOp::sprite)
  int pendingX = 0, pendingY = 0, pendingW = 0, pendingH = 0;
};

// Bounds of the caches of opaque runs (entries); they are emptied between frames when full.
constexpr size_t kMaxOpaqueEntries = 512;
constexpr int kMaxOpaqueSide = 4096;

using RowRuns = std::vector<std::pair<int16_t, int16_t>>;

// One run per row of a picture (RGBA32), worked out by runOf(row, width) once per picture and kept
// in the cache; empty for another layout or a picture too large.
template <typename RunOf>
const RowRuns& CachedRowRuns(std::unordered_map<uint64_t, RowRuns>& cache, uint64_t spriteId, const SDL_Surface* from,
                             RunOf runOf) {
  auto [it, added] = cache.try_emplace(spriteId);
  RowRuns& runs = it->second;
  if (!added) return runs;
  if (from->format->format != SDL_PIXELFORMAT_RGBA32 || from->w > kMaxOpaqueSide || from->h > kMaxOpaqueSide) {
    return runs;
  }
  runs.resize(size_t(from->h));
  for (int y = 0; y < from->h; ++y)
    runs[size_t(y)] = runOf(static_cast<const uint8_t*>(from->pixels) + size_t(y) * from->pitch, from->w);
  return runs;
}

// The longest run of fully opaque pixels in each row of a picture.
const RowRuns& SourceRuns(RendererState& st, const Sprite& sprite, const SDL_Surface* from) {
  return CachedRowRuns(st.sourceRuns, sprite.Id(), from, [](const uint8_t* row, int w) {
    int best = 0, bestLen = 0;
    for (int x = 0; x < w;) {
      if (row[x * 4 + 3] != 255) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < w && row[x * 4 + 3] == 255) ++x;
      if (x - start > bestLen) best = start, bestLen = x - start;
    }
    return std::pair<int16_t, int16_t>{int16_t(best), int16_t(best + bestLen)};
  });
}

// The run [first, last) of pixels that are not fully clear in each row of a picture.
const RowRuns& ShownRuns(RendererState& st, uint64_t spriteId, const SDL_Surface* from) {
  return CachedRowRuns(st.shownRuns, spriteId, from, [](const uint8_t* row, int w) {
    int first = 0, last = w;
    while (first < last && row[first * 4 + 3] == 0) ++first;
    while (last > first && row[(last - 1) * 4 + 3] == 0) --last;
    return std::pair<int16_t, int16_t>{int16_t(first), int16_t(last)};
  });
}

// The opaque runs of the whole picture drawn at w x h pixels (1:1, or scaled linearly as pieces
// are, whose pixels are opaque wherever every source pixel they are made from is); null when it
// has none.
const OpaqueRows* OpaqueAt(RendererState& st, const Sprite& sprite, const SDL_Surface* from, int w, int h) {
  if (w <= 0 || h <= 0 || w > kMaxOpaqueSide || h > kMaxOpaqueSide) return nullptr;
  // Exact: ids count up from 1 and sides are at most 4096.
  const uint64_t key = sprite.Id() << 26 | uint64_t(w) << 13 | uint64_t(h);
  auto [it, added] = st.opaque.try_emplace(key);
  OpaqueRows& o = it->second;
  if (!added) return o.w > 0 ? &o : nullptr;
  const auto& runs = SourceRuns(st, sprite, from);
  if (runs.empty()) return nullptr;
  std::vector<std::pair<int16_t, int16_t>> rows(static_cast<size_t>(h));
  bool any = false;
  if (w == from->w && h == from->h) {
    rows = runs;
    for (const auto& r : rows) any = any || r.first < r.second;
  } else {
    LinearStretch::SourceSpans(from->w, w, st.spanScratchX);
    LinearStretch::SourceSpans(from->h, h, st.spanScratchY);
    const auto& xs = st.spanScratchX;
    for (int y = 0; y < h; ++y) {
      const auto [r0, r1] = st.spanScratchY[size_t(y)];
      int a = 0, b = from->w;
      for (int r = r0; r <= r1; ++r) a = std::max(a, int(runs[size_t(r)].first)), b = std::min(b, int(runs[size_t(r)].second));
      // The output columns made only from source columns [a, b): a run, as the mapping only grows.
      int l = int(std::partition_point(xs.begin(), xs.end(), [a](const auto& c) { return c.first < a; }) - xs.begin());
      int rr = int(std::partition_point(xs.begin(), xs.end(), [b](const auto& c) { return c.second < b; }) - xs.begin());
      if (a >= b || l >= rr) l = rr = 0;
      rows[size_t(y)] = {int16_t(l), int16_t(rr)};
      any = any || l < rr;
    }
  }
  if (!any) return nullptr;
  o.w = w, o.h = h;
  o.rows = std::move(rows);
  return &o;
}

// The parts of target row y, columns [x0, x1), that no cover of the current call replaces, in
// order: at most kMaxSpans runs (a cover that would cut more is left out: drawing more is safe).
constexpr int kMaxSpans = 8;
int VisibleSpans(const std::vector<Cover>& cover, int y, int x0, int x1, std::pair<int, int>* out) {
  int n = 1;
  out[0] = {x0, x1};
  // One cover cuts at most one run in two, so a step makes at most one run more.
  std::pair<int, int> next[kMaxSpans + 1];
  for (const Cover& c : cover) {
    if (y < c.t || y >= c.b) continue;
    const auto run = c.rows->rows[size_t(y - c.y)];
    const int a = std::max(c.x + run.first, c.l), b = std::min(c.x + run.second, c.r);
    if (a >= b) continue;
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const auto s = out[i];
      if (b <= s.first || s.second <= a) {
        next[m++] = s;
        continue;
      }
      if (s.first < a) next[m++] = {s.first, a};
      if (b < s.second) next[m++] = {b, s.second};
    }
    if (m > kMaxSpans) continue;
    n = m;
    std::copy(next, next + m, out);
    if (n == 0) return 0;
  }
  return n;
}

// The share of the screen from which a damage is drawn as a whole frame (see EndRecord).
constexpr double kWholeShare = 0.6;
constexpr double kWholeShareDirect = 0.9;

// Frames whose first changed drawing call stays put before the layers under it are kept.
constexpr int kStableFrames = 3;
// Fewer layers than this are cheaper to draw again than to copy back.
constexpr size_t kMinSnapshotOps = 8;
// Copying the layers under a cover back costs about as much as drawing this share of the screen;
// they are used only when the damage measured against them is smaller by more than that.
constexpr double kUnderCopyShare = 0.2;

// Never destroyed: sprites in static caches ask it whether their renderer still lives.
std::unordered_map<const Renderer*, RendererState>& States() {
  static auto* states = new std::unordered_map<const Renderer*, RendererState>();
  return *states;
}

uint64_t g_nextSerial = 1;

const Renderer* g_lastKey = nullptr;
RendererState* g_last = nullptr;

// Map nodes never move, so the last lookup can be kept until that renderer is forgotten.
RendererState& StateOf(const Renderer* r) {
  if (r == g_lastKey && g_last) return *g_last;
  RendererState& s = States()[r];
  g_lastKey = r;
  g_last = &s;
  return s;
}

void ForgetState(const Renderer* r) {
  g_lastKey = nullptr;
  g_last = nullptr;
  States().erase(r);
}

// Reference edges to SDL logical edges snapped to whole target pixels (also given as the pixel
// rectangle). Snapping keeps adjacent pieces (nine-slice) seamless and text blits 1:1.
bool Snap(float l, float t, float r, float b, float scale, SDL_FRect& out, SDL_Rect* pixels = nullptr) {
  if (r <= l || b <= t) return false;
  float pl = std::round(l * scale), pt = std::round(t * scale);
  float pr = std::round(r * scale), pb = std::round(b * scale);
  // Anything with area covers at least one pixel, so thin lines do not vanish when scaled down.
  if (pr <= pl) pr = pl + 1;
  if (pb <= pt) pb = pt + 1;
  out = {(pl + kEdgeBias) / scale, (pt + kEdgeBias) / scale, (pr - pl + kEdgeBias) / scale,
         (pb - pt + kEdgeBias) / scale};
  if (pixels) *pixels = {int(pl), int(pt), int(pr - pl), int(pb - pt)};
  return true;
}

uint64_t Mix(uint64_t h, uint64_t v) { return (h ^ v) * 0x100000001B3ull + (h >> 29); }

uint64_t Bits(float f) {
  uint32_t u = 0;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

uint64_t Packed(Color c) { return uint64_t(c.r) << 24 | uint64_t(c.g) << 16 | uint64_t(c.b) << 8 | c.a; }

uint64_t HashRect(uint64_t h, const Rect& r) {
  return Mix(Mix(h, Bits(r.center.x) | Bits(r.center.y) << 32), Bits(r.size.x) | Bits(r.size.y) << 32);
}

// Logical units (top-left origin) to whole units, outwards and with a margin for the pixel
// snapping of the drawing calls; anything not finite covers the whole reference area.
int Outward(float v, bool up) {
  if (!std::isfinite(v)) return up ? int(kReferenceWidth + kReferenceHeight) : -1;
  v = std::clamp(v, -4.0f * kReferenceHeight, 4.0f * kReferenceHeight);
  return up ? int(std::ceil(v)) + 2 : int(std::floor(v)) - 2;
}

// Changed calls closer than this (logical units) share one damage box: a separate box costs a walk
// of the tree and a clipped pass over every call in it.
constexpr int kDamageGap = 48;
// Where the renderer clips its own copies (an offscreen target at one pixel a unit), boxes may
// also be cut apart where they overlap, and two are drawn as one only where the box of both holds
// little more (in square units) than the two of them.
constexpr double kBoxCost = 128.0 * 128.0;
constexpr size_t kMaxCutBoxes = 10;
// More boxes than this are merged (the pair that grows least first).
constexpr size_t kMaxDamageBoxes = 6;
// With more changed calls than this (a busy frame) the damage is their bounding box.
constexpr size_t kMaxSeparateCalls = 96;

bool Near(const DamageBox& a, const DamageBox& b) {
  return a.l < b.r + kDamageGap && b.l < a.r + kDamageGap && a.t < b.b + kDamageGap && b.t < a.b + kDamageGap;
}

bool WorthMerging(const DamageBox& a, const DamageBox& b) {
  const double overlapW = std::max(0, std::min(a.r, b.r) - std::max(a.l, b.l));
  const double overlapH = std::max(0, std::min(a.b, b.b) - std::max(a.t, b.t));
  return a.Union(b).Area() - (a.Area() + b.Area() - overlapW * overlapH) <= kBoxCost;
}

// `box` without the part `cut` covers, as up to four boxes (bands above and below, sides between).
void CutAway(const DamageBox& box, const DamageBox& cut, std::vector<DamageBox>& out) {
  if (!box.Overlaps(cut)) {
    out.push_back(box);
    return;
  }
  const int t = std::max(box.t, cut.t), b = std::min(box.b, cut.b);
  if (box.t < t) out.push_back({box.l, box.t, box.r, t});
  if (b < box.b) out.push_back({box.l, b, box.r, box.b});
  if (box.l < cut.l) out.push_back({box.l, t, cut.l, b});
  if (cut.r < box.r) out.push_back({cut.r, t, box.r, b});
}

// Whether a call under its own clip reaches into the box with a clip that neither lies within
// the box nor holds the whole box, its edges well outside it (or on the same edge of the reference
// area): only then must the box grow over that clip (see MergeDamage).
template <typename Op>
bool ClipCutsInto(const DamageBox& box, const Op& op, int pad) {
  if (!op.clipped || op.r <= box.l || box.r <= op.l || op.b <= box.t || box.b <= op.t) return false;
  if (op.cl - pad >= box.l && op.ct - pad >= box.t && op.cr + pad <= box.r && op.cb + pad <= box.b) return false;
  const bool holdsL = op.cl + pad <= box.l || (box.l <= 0 && op.cl <= 0);
  const bool holdsT = op.ct + pad <= box.t || (box.t <= 0 && op.ct <= 0);
  const bool holdsR = op.cr - pad >= box.r || (box.r >= int(kReferenceWidth) && op.cr >= int(kReferenceWidth));
  const bool holdsB = op.cb - pad >= box.b || (box.b >= int(kReferenceHeight) && op.cb >= int(kReferenceHeight));
  return !(holdsL && holdsT && holdsR && holdsB);
}

// Whether every call under its own clip that reaches into the box either lies within the box or
// has a clip that holds the whole box.
template <typename Ops>
bool ClipsHold(const DamageBox& box, const Ops& ops, int pad) {
  return std::none_of(ops.begin(), ops.end(), [&](const auto& op) { return ClipCutsInto(box, op, pad); });
}

// Turns the boxes of the changed calls into a few separate damage boxes. A box a call under its
// own clip overlaps grows over that clip, with room for SDL's rounding to target pixels: only
// then does that call draw, within the box, exactly as in a whole frame.
template <typename Ops>
void MergeDamage(std::vector<DamageBox>& boxes, const Ops& ops, float pixelsPerUnit, bool tight = false) {
  if (boxes.empty()) return;
  if (boxes.size() > kMaxSeparateCalls) {
    DamageBox all = boxes[0];
    for (const DamageBox& b : boxes) all = all.Union(b);
    boxes.assign(1, all);
  }
  const int pad = int(std::ceil(3.0f / pixelsPerUnit));
  for (bool changed = true; changed;) {
    changed = false;
    // Boxes that cover about as much together as apart become one.
    for (size_t i = 0; i < boxes.size(); ++i) {
      for (size_t j = i + 1; j < boxes.size();) {
        if (tight ? WorthMerging(boxes[i], boxes[j]) : Near(boxes[i], boxes[j])) {
          boxes[i] = boxes[i].Union(boxes[j]);
          boxes.erase(boxes.begin() + std::ptrdiff_t(j));
          j = i + 1;
          changed = true;
        } else {
          ++j;
        }
      }
    }
    while (boxes.size() > kMaxDamageBoxes) {
      size_t bi = 0, bj = 1;
      double best = -1;
      for (size_t i = 0; i < boxes.size(); ++i) {
        for (size_t j = i + 1; j < boxes.size(); ++j) {
          const double grow = boxes[i].Union(boxes[j]).Area() - boxes[i].Area() - boxes[j].Area();
          if (best < 0 || grow < best) best = grow, bi = i, bj = j;
        }
      }
      boxes[bi] = boxes[bi].Union(boxes[bj]);
      boxes.erase(boxes.begin() + std::ptrdiff_t(bj));
      changed = true;
    }
    for (DamageBox& box : boxes) {
      for (const auto& op : ops) {
        if (!ClipCutsInto(box, op, pad)) continue;
        box = box.Union({op.cl - pad, op.ct - pad, op.cr + pad, op.cb + pad});
        changed = true;
      }
    }
  }
}

double TotalArea(const std::vector<DamageBox>& boxes) {
  double area = 0;
  for (const DamageBox& box : boxes) area += box.Area();
  return area;
}

// Cuts merged boxes apart where they overlap (see kBoxCost): false, leaving `boxes` as they were,
// when that makes too many, or a part cuts through a clip that MergeDamage grew a box over.
template <typename Ops>
bool CutOverlaps(std::vector<DamageBox>& boxes, const Ops& ops, float pixelsPerUnit) {
  const int pad = int(std::ceil(3.0f / pixelsPerUnit));
  std::vector<DamageBox> out, parts, next;
  for (const DamageBox& box : boxes) {
    parts.assign(1, box);
    for (const DamageBox& kept : out) {
      next.clear();
      for (const DamageBox& p : parts) CutAway(p, kept, next);
      parts.swap(next);
    }
    out.insert(out.end(), parts.begin(), parts.end());
    if (out.size() > kMaxCutBoxes) return false;
  }
  for (const DamageBox& box : out) {
    if (!ClipsHold(box, ops, pad)) return false;
  }
  boxes.swap(out);
  return true;
}

// The longest common run of calls (in order, not necessarily adjacent) of this frame's calls
// [0, a) and the last frame's [0, b), from their hashes: `inNew[i]` / `inOld[j]` become 1 for the
// calls that are part of it. False when the sections are too long to compare this way.
constexpr size_t kMaxMatchCells = size_t(1) << 16;
bool MatchCalls(const DrawOp* now, size_t a, const DrawOp* before, size_t b, std::vector<uint16_t>& table,
                std::vector<uint8_t>& inNew, std::vector<uint8_t>& inOld) {
  if (a >= 65535 || b >= 65535 || (a + 1) * (b + 1) > kMaxMatchCells) return false;
  const size_t w = b + 1;
  table.assign((a + 1) * w, 0);
  // table[i * w + j]: the length of the longest common run of now[i..] and before[j..].
  for (size_t i = a; i-- > 0;) {
    for (size_t j = b; j-- > 0;) {
      table[i * w + j] = now[i].hash == before[j].hash
                             ? uint16_t(table[(i + 1) * w + j + 1] + 1)
                             : std::max(table[(i + 1) * w + j], table[i * w + j + 1]);
    }
  }
  inNew.assign(a, 0);
  inOld.assign(b, 0);
  for (size_t i = 0, j = 0; i < a && j < b;) {
    if (now[i].hash == before[j].hash) {
      inNew[i++] = 1;
      inOld[j++] = 1;
    } else if (table[(i + 1) * w + j] >= table[i * w + j + 1]) {
      ++i;
    } else {
      ++j;
    }
  }
  return true;
}

// Opacity in 65 steps (at most 2/255 off, too little to see), so fades and pulsing animations
// reuse a bounded set of cached pieces. Zero means nothing to draw.
uint8_t QuantisedAlpha(uint8_t a) {
  const int step = (a * 64 + 127) / 255;
  return uint8_t((step * 255 + 32) / 64);
}

bool Overlaps(const SDL_Rect& a, const SDL_Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// The source pixels turned clockwise by `quarter` quarter turns into a new surface.
SDL_Surface* Turned(SDL_Surface* in, int quarter) {
  const int iw = in->w, ih = in->h;
  const int ow = quarter % 2 ? ih : iw, oh = quarter % 2 ? iw : ih;
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, ow, oh, 32, SDL_PIXELFORMAT_RGBA32);
  if (!out) return nullptr;
  for (int y = 0; y < oh; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + y * out->pitch);
    for (int x = 0; x < ow; ++x) {
      int sx = x, sy = y;
      if (quarter == 1) {
        sx = y, sy = ih - 1 - x;
      } else if (quarter == 2) {
        sx = iw - 1 - x, sy = ih - 1 - y;
      } else if (quarter == 3) {
        sx = iw - 1 - y, sy = x;
      }
      row[x] = *reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(in->pixels) + sy * in->pitch + sx * 4);
    }
  }
  return out;
}

// Drops pieces until the cache is a little under its bound: first those never drawn again after
// the frame that made them (a step of a fade, mostly), then the least recently drawn. Only a
// small slice goes at a time, so the pieces of the running animations stay; none drawn in this
// frame goes (the piece just made is about to be drawn from the cache).
void FreeScaled(ScaledEntry& e) {
  if (e.texture) SDL_DestroyTexture(e.texture);
  if (e.pixels) SDL_FreeSurface(e.pixels);
  e.texture = nullptr;
  e.pixels = nullptr;
}

void EvictScaled(RendererState& st) {
  std::vector<std::pair<uint64_t, uint64_t>> ages;
  ages.reserve(st.scaled.size());
  constexpr uint64_t kReusedLast = uint64_t(1) << 62;
  for (auto& [k, e] : st.scaled) {
    if (e.lastUse != st.frame) ages.emplace_back(e.lastUse | (e.reused ? kReusedLast : 0), k);
  }
  std::sort(ages.begin(), ages.end());
  for (auto& [age, key] : ages) {
    if (st.scaledBytes <= st.maxScaledBytes * 15 / 16) break;
    auto it = st.scaled.find(key);
    st.scaledBytes -= size_t(it->second.w) * it->second.h * 4;
    FreeScaled(it->second);
    st.scaled.erase(it);
  }
}

// `pixels`: the piece is kept as pixels the renderer blends itself (see RendererState::ownFades)
// rather than as an SDL texture.
uint64_t PieceKey(const Sprite& sprite, const SDL_Rect& src, int w, int h, Color tint, int quarter, bool pixels) {
  const uint32_t rgb = uint32_t(tint.r) << 16 | uint32_t(tint.g) << 8 | tint.b;
  return Mix(Mix(Mix(Mix(sprite.Id(), uint64_t(src.x) | uint64_t(src.y) << 32), uint64_t(src.w) | uint64_t(src.h) << 32),
                 uint64_t(w) | uint64_t(h) << 32),
             rgb | uint64_t(tint.a) << 24 | uint64_t(quarter) << 32 | uint64_t(pixels) << 40);
}

// The cached piece under `key` (see MakePiece), or null; an entry of another piece under the same
// key is dropped.
ScaledEntry* FindPiece(RendererState& st, uint64_t key, const Sprite& sprite, const SDL_Rect& src, int w, int h,
                       Color tint, int quarter, bool pixels) {
  auto it = st.scaled.find(key);
  if (it == st.scaled.end()) return nullptr;
  ScaledEntry& e = it->second;
  const uint32_t rgb = uint32_t(tint.r) << 16 | uint32_t(tint.g) << 8 | tint.b;
  if (e.spriteId == sprite.Id() && e.rgb == rgb && e.alpha == tint.a && e.quarter == quarter && e.src.x == src.x &&
      e.src.y == src.y && e.src.w == src.w && e.src.h == src.h && e.w == w && e.h == h &&
      (e.pixels != nullptr) == pixels) {
    if (e.lastUse != st.frame) e.reused = true;
    e.lastUse = st.frame;
    return &e;
  }
  st.scaledBytes -= size_t(e.w) * e.h * 4;
  FreeScaled(e);
  st.scaled.erase(it);
  return nullptr;
}

// Whether the region `src` of a picture can be made into a piece of w x h pixels: it lies within
// the picture and the piece within the cache's bound for one piece.
bool PieceFits(const RendererState& st, const SDL_Surface* from, const SDL_Rect& src, int w, int h) {
  return from && w > 0 && h > 0 && size_t(w) * h * 4 <= st.maxScaledBytes / 4 && src.x >= 0 && src.y >= 0 &&
         src.w > 0 && src.h > 0 && src.x + src.w <= from->w && src.y + src.h <= from->h;
}

// The region `src` of the sprite scaled (linearly) to w x h pixels (after `quarter` clockwise
// quarter turns), tinted, cached under `key` (PieceKey). The whole tint, opacity included, is baked
// in because the software blitter is several times slower when it modulates colours or alpha.
ScaledEntry* MakePiece(RendererState& st, SDL_Renderer* renderer, uint64_t key, const Sprite& sprite,
                       const SDL_Rect& src, int w, int h, Color tint, int quarter, bool pixels) {
  const uint32_t rgb = uint32_t(tint.r) << 16 | uint32_t(tint.g) << 8 | tint.b;
  SDL_Surface* from = sprite.Surface();
  if (!from || w <= 0 || h <= 0 || size_t(w) * h * 4 > st.maxScaledBytes / 4) return nullptr;
  // Scaled in the sprite's own orientation, turned afterwards.
  const int uw = quarter % 2 ? h : w, uh = quarter % 2 ? w : h;
  SDL_Surface* to = SDL_CreateRGBSurfaceWithFormat(0, uw, uh, 32, SDL_PIXELFORMAT_RGBA32);
  if (!to) return nullptr;
  SDL_Rect s = src, d{0, 0, uw, uh};
  bool inside = src.x >= 0 && src.y >= 0 && src.x + src.w <= from->w && src.y + src.h <= from->h;
  if (inside && src.w == uw && src.h == uh) {
    for (int y = 0; y < uh; ++y) {
      std::memcpy(static_cast<uint8_t*>(to->pixels) + y * to->pitch,
                  static_cast<const uint8_t*>(from->pixels) + (src.y + y) * from->pitch + src.x * 4, size_t(uw) * 4);
    }
  } else if (!inside || SDL_SoftStretchLinear(from, &s, to, &d) != 0) {
    SDL_FreeSurface(to);
    return nullptr;
  }
  if (quarter != 0) {
    SDL_Surface* turned = Turned(to, quarter);
    SDL_FreeSurface(to);
    if (!turned) return nullptr;
    to = turned;
  }
  if (rgb != 0xFFFFFF || tint.a != 255) {
    // Each channel through a table of v * k / 255 (the same as multiplying); when only the
    // opacity changes, only that channel is touched.
    const uint8_t k[4] = {tint.r, tint.g, tint.b, tint.a};
    uint8_t table[4][256];
    for (int c = 0; c < 4; ++c) {
      for (int v = 0; v < 256; ++v) table[c][v] = uint8_t(v * k[c] / 255);
    }
    const bool alphaOnly = rgb == 0xFFFFFF;
    const uint8_t *t0 = table[0], *t1 = table[1], *t2 = table[2], *t3 = table[3];
    for (int y = 0; y < h; ++y) {
      uint8_t* p = static_cast<uint8_t*>(to->pixels) + y * to->pitch;
      if (alphaOnly) {
        for (int x = 0; x < w; ++x) p[x * 4 + 3] = t3[p[x * 4 + 3]];
        continue;
      }
      for (int x = 0; x < w; ++x, p += 4) {
        p[0] = t0[p[0]];
        p[1] = t1[p[1]];
        p[2] = t2[p[2]];
        p[3] = t3[p[3]];
      }
    }
  }
  ScaledEntry e;
  e.spriteId = sprite.Id();
  e.rgb = rgb;
  e.alpha = tint.a;
  e.quarter = uint8_t(quarter);
  e.src = src;
  e.w = w;
  e.h = h;
  e.lastUse = st.frame;
  e.opaque = true;
  for (int y = 0; y < h && e.opaque; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(to->pixels) + y * to->pitch;
    for (int x = 0; x < w; ++x) {
      if (row[x * 4 + 3] != 255) {
        e.opaque = false;
        break;
      }
    }
  }
  if (pixels) {
    // In the target's own channel order (a window's), which the renderer blends into directly.
    if (!st.direct && st.textureFormat != 0 && to->format->format != st.textureFormat) {
      SDL_Surface* converted = SDL_ConvertSurfaceFormat(to, st.textureFormat, 0);
      SDL_FreeSurface(to);
      if (!converted) return nullptr;
      to = converted;
    }
    e.pixels = to;
  } else {
    e.texture = detail::CreateTexture(renderer, to);
    SDL_FreeSurface(to);
    if (!e.texture) return nullptr;
  }
  st.scaledBytes += size_t(w) * h * 4;
  ++st.stats.piecesMade;
  st.stats.piecePixels += (long long)w * h;
  ScaledEntry* out = &st.scaled.emplace(key, e).first->second;
  if (st.scaledBytes > st.maxScaledBytes) {
    EvictScaled(st);
    auto again = st.scaled.find(key);
    out = again == st.scaled.end() ? nullptr : &again->second;
  }
  return out;
}

std::shared_ptr<Sprite>& WhiteSprite() {
  static std::shared_ptr<Sprite> white;
  if (!white) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_RGBA32);
    if (s) SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 255, 255, 255));
    white = Sprite::FromSurface(s, {}, "white");
    if (s) SDL_FreeSurface(s);
  }
  return white;
}

// The pixel layout the target's textures and pieces are made in: the target's own channel order
// plus alpha (0: as their pictures come).
uint32_t TextureFormatFor(uint32_t target) {
  switch (target) {
    case SDL_PIXELFORMAT_RGB888: case SDL_PIXELFORMAT_ARGB8888: return SDL_PIXELFORMAT_ARGB8888;
    case SDL_PIXELFORMAT_BGR888: case SDL_PIXELFORMAT_ABGR8888: return SDL_PIXELFORMAT_ABGR8888;
    default: return 0;
  }
}

// Whether pieces blend into the target as 32-bit pixels in the same colour channels, the alpha (or
// nothing) in the top byte: the layout of the renderer's own blending.
bool SameChannels(const RendererState& st, const SDL_Surface* target) {
  const SDL_PixelFormat* f = target->format;
  if (f->BytesPerPixel != 4 || (f->Amask != 0 && f->Amask != 0xff000000u)) return false;
  int bpp = 0;
  Uint32 r = 0, g = 0, b = 0, a = 0;
  const uint32_t pieces = st.textureFormat ? st.textureFormat : uint32_t(SDL_PIXELFORMAT_RGBA32);
  return SDL_PixelFormatEnumToMasks(pieces, &bpp, &r, &g, &b, &a) && a == 0xff000000u && r == f->Rmask &&
         g == f->Gmask && b == f->Bmask;
}

// Sets SDL's clip (logical units; none: the whole target) and notes it for the renderer's own
// copies, as SDL applies it: within the target.
void SetClip(RendererState& st, SDL_Renderer* renderer, const SDL_Rect* rect) {
  SDL_RenderSetClipRect(renderer, rect);
  if (!st.direct) return;
  const SDL_Rect all{0, 0, st.direct->w, st.direct->h};
  if (!rect || !SDL_IntersectRect(rect, &all, &st.clipPixels)) st.clipPixels = rect ? SDL_Rect{0, 0, 0, 0} : all;
}

// Copies (opaque) or blends the region `src` of a picture 1:1 onto the renderer's own surface at
// the logical rectangle `at` (one unit a pixel), placed, cut by the source's edges and by the
// target's clip exactly as SDL's software renderer does it (whole pixels by truncation); `fade` below
// 255 draws it at that part of its opacity.
// The part of a region `src` of a picture of fromW x fromH pixels that a 1:1 copy to the logical
// rectangle `at` puts within the target's clip: `src` becomes that part, `dst` its top-left pixel
// on the target. False when nothing of it shows.
bool PlaceDirect(const RendererState& st, int fromW, int fromH, SDL_Rect& src, const SDL_FRect& at, SDL_Point& dst) {
  dst = {int(at.x), int(at.y)};
  if (src.x < 0) src.w += src.x, dst.x -= src.x, src.x = 0;
  if (src.y < 0) src.h += src.y, dst.y -= src.y, src.y = 0;
  src.w = std::min(src.w, fromW - src.x);
  src.h = std::min(src.h, fromH - src.y);
  const SDL_Rect& clip = st.clipPixels;
  if (int dx = clip.x - dst.x; dx > 0) src.w -= dx, dst.x += dx, src.x += dx;
  if (int dx = dst.x + src.w - clip.x - clip.w; dx > 0) src.w -= dx;
  if (int dy = clip.y - dst.y; dy > 0) src.h -= dy, dst.y += dy, src.y += dy;
  if (int dy = dst.y + src.h - clip.y - clip.h; dy > 0) src.h -= dy;
  return src.w > 0 && src.h > 0;
}

void CountPixels(Renderer::FrameStats& stats, int w, int h, bool blend, uint8_t fade) {
  const long long n = (long long)w * h;
  if (fade != 255 || blend) {
    stats.blended += n;
    if (fade != 255) stats.faded += n;
  } else {
    stats.copied += n;
  }
}

uint32_t* TargetRow(const SDL_Surface* to, int x, int y) {
  return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(to->pixels) + size_t(y) * to->pitch) + x;
}

void BlitDirect(RendererState& st, SDL_Renderer* renderer, SDL_Surface* from, SDL_Rect src, const SDL_FRect& at, bool blend,
                uint8_t fade = 255) {
  SDL_Surface* to = st.direct;
  SDL_Point dst;
  if (!PlaceDirect(st, from->w, from->h, src, at, dst)) return;
  const int w = src.w, h = src.h;
  SDL_RenderFlush(renderer);  // whatever SDL still holds is drawn first
  long long drawn = 0;
  std::pair<int, int> spans[kMaxSpans];
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(from->pixels) +
                                                        size_t(src.y + y) * from->pitch) + src.x;
    uint32_t* target = TargetRow(to, dst.x, dst.y + y);
    const int n = st.cover.empty() ? (spans[0] = {dst.x, dst.x + w}, 1)
                                   : VisibleSpans(st.cover, dst.y + y, dst.x, dst.x + w, spans);
    for (int i = 0; i < n; ++i) {
      const int off = spans[i].first - dst.x, len = spans[i].second - spans[i].first;
      const uint32_t* s = row + off;
      uint32_t* d = target + off;
      drawn += len;
      if (fade != 255) {
        BlendPixelsOverFaded(s, d, len, fade);
      } else if (blend) {
        BlendPixelsOver(s, d, len);
      } else {
        std::memcpy(d, s, size_t(len) * 4);
      }
    }
  }
  CountPixels(st.stats, int(drawn), 1, blend, fade);
  st.stats.culled += (long long)w * h - drawn;
}

// The same onto a scaled software target (a window), where SDL scales the logical rectangle `at`
// to whole pixels and moves it by the reference area's corner. The target's clip is SDL's own:
// a fill out of sight makes SDL apply the current clip to the target, which is then read back.
void BlitScaledTarget(RendererState& st, SDL_Renderer* renderer, SDL_Surface* from, const SDL_FRect& at, float scale,
                      bool blend, uint8_t fade) {
  SDL_Surface* to = st.fadeTarget;
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
  const SDL_Rect outOfSight{-64, -64, 1, 1};
  SDL_RenderFillRect(renderer, &outOfSight);
  SDL_RenderFlush(renderer);
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  SDL_Rect src{0, 0, from->w, from->h};
  SDL_Point dst{int(at.x * scale) + st.viewportPixels.x, int(at.y * scale) + st.viewportPixels.y};
  const SDL_Rect& clip = to->clip_rect;
  if (int dx = clip.x - dst.x; dx > 0) src.w -= dx, dst.x += dx, src.x += dx;
  if (int dx = dst.x + src.w - clip.x - clip.w; dx > 0) src.w -= dx;
  if (int dy = clip.y - dst.y; dy > 0) src.h -= dy, dst.y += dy, src.y += dy;
  if (int dy = dst.y + src.h - clip.y - clip.h; dy > 0) src.h -= dy;
  if (src.w > 0 && src.h > 0) CountPixels(st.stats, src.w, src.h, blend, fade);
  for (int y = 0; y < src.h && src.w > 0; ++y) {
    const auto* s = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(from->pixels) +
                                                      size_t(src.y + y) * from->pitch) + src.x;
    uint32_t* d = TargetRow(to, dst.x, dst.y + y);
    if (fade != 255) {
      BlendPixelsOverFaded(s, d, src.w, fade);
    } else if (blend) {
      BlendPixelsOver(s, d, src.w);
    } else {
      std::memcpy(d, s, size_t(src.w) * 4);
    }
  }
}

// Pieces asked for once and not again within this many frames are drawn without being cached.
constexpr uint64_t kRecurringFrames = 8;
constexpr size_t kMaxMissesKept = 4096;

// Whether a piece not in the cache is drawn straight into the target rather than made and cached:
// the first time it is asked for (and again within that frame). Pieces of an animation that scales
// or fades every frame are each asked for in one frame only; caching them would cost a whole new
// picture per frame and push out the pieces that stay. A piece asked for again in a later frame
// is there to stay for a while and is cached then.
bool DrawsUncached(RendererState& st, uint64_t key) {
  if (!st.scaleWhileBlending || LinearStretch::SdlRounding() == LinearStretch::Rounding::Unknown) return false;
  if (st.missedAt.size() >= kMaxMissesKept) {
    std::erase_if(st.missedAt, [&](const auto& m) { return m.second + kRecurringFrames < st.frame; });
    if (st.missedAt.size() >= kMaxMissesKept) st.missedAt.clear();
  }
  auto [it, added] = st.missedAt.try_emplace(key, st.frame);
  if (added || it->second == st.frame) return true;
  const bool recurring = it->second + kRecurringFrames >= st.frame;
  it->second = st.frame;
  return !recurring;
}

// Draws the piece MakePiece would make of the region `src` of `from` (w x h pixels, no turn,
// tinted by `tint`) as BlitDirect would copy it to `at` with `fade`, without making it: each
// visible row is scaled, tinted and blended on its own, and only the rows and columns within the
// target's clip are worked out.
// Output pixels made only from fully clear source pixels come out fully clear, which leaves the
// target as it is (faded or not): of each row only the columns that can show are worked out.
void DrawUncachedPiece(RendererState& st, SDL_Renderer* renderer, uint64_t spriteId, const SDL_Surface* from,
                       const SDL_Rect& src, int w, int h, Color tint, uint8_t fade, const SDL_FRect& at) {
  SDL_Rect part{0, 0, w, h};
  SDL_Point dst;
  if (!PlaceDirect(st, w, h, part, at, dst)) return;
  SDL_RenderFlush(renderer);  // whatever SDL still holds is drawn first
  const bool scaled = src.w != w || src.h != h;
  if (scaled) {
    st.stretch.Prepare(src.w, src.h, w, h, LinearStretch::SdlRounding());
    st.stretch.SetColumnRange(part.x, part.x + part.w);
  }
  if (st.rowScratch.size() < size_t(part.w)) st.rowScratch.resize(size_t(part.w));
  uint32_t* row = st.rowScratch.data();
  const uint8_t factors[4] = {tint.r, tint.g, tint.b, tint.a};
  const bool tinted = tint.r != 255 || tint.g != 255 || tint.b != 255 || tint.a != 255;
  const auto* region = static_cast<const uint8_t*>(from->pixels) + size_t(src.y) * from->pitch + size_t(src.x) * 4;
  const std::vector<std::pair<int16_t, int16_t>>* shown = scaled ? &ShownRuns(st, spriteId, from) : nullptr;
  if (shown && shown->empty()) shown = nullptr;
  if (shown) {
    LinearStretch::SourceSpans(src.w, w, st.pieceColumns);
    LinearStretch::SourceSpans(src.h, h, st.pieceRows);
  }
  long long drawn = 0;
  std::pair<int, int> spans[kMaxSpans];
  for (int y = 0; y < part.h; ++y) {
    // The piece's columns [vl, vr) of this row that can show.
    int vl = part.x, vr = part.x + part.w;
    if (shown) {
      const auto [r0, r1] = st.pieceRows[size_t(part.y + y)];
      int a = src.w, b = 0;  // source columns (of the region) not fully clear in those rows
      for (int r = r0; r <= r1; ++r) {
        const auto run = (*shown)[size_t(src.y + r)];
        if (run.first < run.second) a = std::min(a, run.first - src.x), b = std::max(b, run.second - src.x);
      }
      a = std::max(a, 0), b = std::min(b, src.w);
      if (a >= b) continue;
      const auto& cols = st.pieceColumns;
      const int xl = int(std::partition_point(cols.begin(), cols.end(), [a](const auto& c) { return c.second < a; }) -
                         cols.begin());
      const int xr = int(std::partition_point(cols.begin(), cols.end(), [b](const auto& c) { return c.first < b; }) -
                         cols.begin());
      vl = std::max(vl, xl), vr = std::min(vr, xr);
      if (vl >= vr) continue;
    }
    const int x0 = dst.x + (vl - part.x), x1 = dst.x + (vr - part.x);
    const int n = st.cover.empty() ? (spans[0] = {x0, x1}, 1) : VisibleSpans(st.cover, dst.y + y, x0, x1, spans);
    uint32_t* target = TargetRow(st.direct, dst.x, dst.y + y);
    for (int i = 0; i < n; ++i) {
      const int off = spans[i].first - dst.x, len = spans[i].second - spans[i].first;
      drawn += len;
      if (scaled) {
        st.stretch.Row(region, from->pitch, part.y + y, part.x + off, part.x + off + len, row, tinted ? factors : nullptr);
      } else {
        std::memcpy(row, region + size_t(part.y + y) * from->pitch + size_t(part.x + off) * 4, size_t(len) * 4);
        if (tinted) TintPixels(row, len, factors);
      }
      if (fade != 255) {
        BlendPixelsOverFaded(row, target + off, len, fade);
      } else {
        BlendPixelsOver(row, target + off, len);
      }
    }
  }
  CountPixels(st.stats, int(drawn), 1, true, fade);
  if (scaled) st.stats.stretched += drawn;
  st.stats.culled += (long long)part.w * part.h - drawn;
}

// Draws source rectangles of one sprite into logical rectangles, cropped to a box (the filled
// part) and rotated about one common centre.
struct PieceDrawer {
  SDL_Renderer* renderer;
  RendererState* state;
  const Sprite* sprite;
  Color tint;
  float scale;
  double angle;  // SDL degrees, clockwise on screen
  SDL_FPoint center;
  float cropL, cropT, cropR, cropB;
  SDL_Rect visible;  // target pixels that can change (the reference area within the clip)
  // Drawn under a slow pulse: its opacity changes all the time, so the cached piece keeps the
  // colour only and the opacity is applied as it is copied (one piece instead of one per step).
  bool pulse = false;
  // The sprite's own texture, made on first use: the software renderer mostly draws cached
  // pieces instead, and a texture there is a second copy of the decoded picture.
  mutable SDL_Texture* texture = nullptr;

  SDL_Texture* Texture() const {
    if (!texture) {
      texture = sprite->TextureFor(renderer, state->serial);
      if (!texture) return nullptr;
      SDL_SetTextureColorMod(texture, tint.r, tint.g, tint.b);
      SDL_SetTextureAlphaMod(texture, tint.a);
    }
    return texture;
  }

  void Piece(float sx, float sy, float sw, float sh, float l, float t, float r, float b) const {
    if (sw <= 0 || sh <= 0 || r <= l || b <= t) return;
    float cl = std::max(l, cropL), ct = std::max(t, cropT), cr = std::min(r, cropR), cb = std::min(b, cropB);
    if (cr <= cl || cb <= ct) return;
    // The source shrinks in proportion to the crop.
    float ux = sw / (r - l), uy = sh / (b - t);
    float x0 = sx + (cl - l) * ux, x1 = sx + (cr - l) * ux;
    float y0 = sy + (ct - t) * uy, y1 = sy + (cb - t) * uy;
    SDL_Rect src{int(std::lround(x0)), int(std::lround(y0)), 0, 0};
    src.w = std::max(1, int(std::lround(x1)) - src.x);
    src.h = std::max(1, int(std::lround(y1)) - src.y);
    // Quarter turns in the software renderer are baked into cached pieces: the box turns about
    // the common centre and the pixels turn with it.
    const float ul = cl, ut = ct, ur = cr, ub = cb;  // the box before turning
    auto copyTurned = [&] {
      SDL_FRect box;
      if (!Snap(ul, ut, ur, ub, scale, box)) return;
      SDL_Texture* texture = Texture();
      if (!texture) return;
      SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
      SDL_FPoint c{center.x - box.x, center.y - box.y};
      ++state->stats.sdlCalls;
      SDL_RenderCopyExF(renderer, texture, &src, &box, angle, &c, SDL_FLIP_NONE);
    };
    int quarter = 0;
    if (angle != 0) {
      const double turns = angle / 90.0, whole = std::round(turns);
      const bool quarterTurn = std::abs(turns - whole) < 1e-4;
      if (quarterTurn) quarter = int((static_cast<long long>(whole) % 4 + 4) % 4);
      if (!state->software || !quarterTurn) {
        copyTurned();
        return;
      }
      if (quarter != 0) {
        // Clockwise on screen (y down): (dx, dy) -> (-dy, dx) per quarter turn.
        float x0 = cl - center.x, y0 = ct - center.y, x1 = cr - center.x, y1 = cb - center.y;
        for (int q = 0; q < quarter; ++q) {
          float nx0 = -y0, ny0 = x0, nx1 = -y1, ny1 = x1;
          x0 = nx0, y0 = ny0, x1 = nx1, y1 = ny1;
        }
        cl = center.x + std::min(x0, x1), cr = center.x + std::max(x0, x1);
        ct = center.y + std::min(y0, y1), cb = center.y + std::max(y0, y1);
      }
    }
    SDL_FRect dst;
    SDL_Rect px;
    if (!Snap(cl, ct, cr, cb, scale, dst, &px)) return;
    if (state->software && !Overlaps(px, visible)) return;
    bool modulated = tint.r != 255 || tint.g != 255 || tint.b != 255 || tint.a != 255;
    if (state->software && (modulated || quarter != 0 || src.w != px.w || src.h != px.h)) {
      Color baked = tint;
      baked.a = QuantisedAlpha(tint.a);
      if (baked.a == 0) return;
      uint8_t alphaMod = 255;
      if (pulse && baked.a != 255) alphaMod = tint.a, baked.a = 255;
      const bool ownFade = pulse && state->fadeTarget && !state->direct;
      const bool pixels = ownFade || state->direct;
      const uint64_t key = PieceKey(*sprite, src, px.w, px.h, baked, quarter, pixels);
      ScaledEntry* e = FindPiece(*state, key, *sprite, src, px.w, px.h, baked, quarter, pixels);
      if (!e && state->direct && quarter == 0) {
        SDL_Surface* from = sprite->Surface();
        if (from && from->format->format == SDL_PIXELFORMAT_RGBA32 && PieceFits(*state, from, src, px.w, px.h) &&
            DrawsUncached(*state, key)) {
          DrawUncachedPiece(*state, renderer, sprite->Id(), from, src, px.w, px.h, baked, alphaMod, dst);
          return;
        }
      }
      if (!e) e = MakePiece(*state, renderer, key, *sprite, src, px.w, px.h, baked, quarter, pixels);
      if (e) {
        if (e->pixels && state->direct) {
          BlitDirect(*state, renderer, e->pixels, {0, 0, e->w, e->h}, dst, !e->opaque, alphaMod);
          return;
        }
        if (e->pixels) {
          BlitScaledTarget(*state, renderer, e->pixels, dst, scale, !e->opaque, alphaMod);
          return;
        }
        SDL_SetTextureAlphaMod(e->texture, alphaMod);
        SDL_SetTextureColorMod(e->texture, 255, 255, 255);
        SDL_SetTextureBlendMode(e->texture, e->opaque && alphaMod == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        ++state->stats.sdlCalls;
        SDL_RenderCopyF(renderer, e->texture, nullptr, &dst);
        return;
      }
      if (quarter != 0) {
        copyTurned();  // too large to cache: SDL turns it
        return;
      }
    }
    bool copy = state->software && tint.a == 255 && sprite->IsOpaque();
    if (state->direct && !modulated && quarter == 0 && angle == 0 && src.w == px.w && src.h == px.h) {
      if (SDL_Surface* from = sprite->Surface()) {
        BlitDirect(*state, renderer, from, src, dst, !copy);
        return;
      }
    }
    SDL_Texture* texture = Texture();
    if (!texture) return;
    SDL_SetTextureBlendMode(texture, copy ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    ++state->stats.sdlCalls;
    SDL_RenderCopyF(renderer, texture, &src, &dst);
  }
};

}  // namespace

namespace detail {
SDL_Texture* CreateTexture(SDL_Renderer* renderer, SDL_Surface* surface) {
  uint32_t format = 0;
  for (const auto& [r, st] : States()) {
    if (st.sdl == renderer) format = st.textureFormat;
  }
  if (format != 0 && surface->format->format != format) {
    if (SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, format, 0)) {
      SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, converted);
      SDL_FreeSurface(converted);
      return texture;
    }
  }
  return SDL_CreateTextureFromSurface(renderer, surface);
}

bool RendererAlive(uint64_t serial) {
  if (serial == 0) return false;
  for (const auto& [r, s] : States()) {
    if (s.serial == serial) return true;
  }
  return false;
}
}  // namespace detail

// --- Image ---

bool Image::SavePng(const std::string& path) const {
  if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * height * 4) return false;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba.data()), width, height, 32,
                                                      width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!s) return false;
  bool ok = IMG_SavePNG(s, path.c_str()) == 0;
  if (!ok) LogError("SavePng failed for " + path + ": " + IMG_GetError());
  SDL_FreeSurface(s);
  return ok;
}

std::vector<uint8_t> Image::EncodeJpeg(int quality) const {
  std::vector<uint8_t> out;
  if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * height * 4) return out;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba.data()), width, height, 32,
                                                      width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!s) return out;
  // A JPEG never comes near the raw size; the slack covers headers of tiny images.
  out.resize(size_t(width) * height * 4 + 65536);
  SDL_RWops* rw = SDL_RWFromMem(out.data(), int(out.size()));
  bool ok = rw && IMG_SaveJPG_RW(s, rw, 0, std::clamp(quality, 1, 100)) == 0;
  Sint64 size = rw ? SDL_RWtell(rw) : 0;
  if (rw) SDL_RWclose(rw);
  SDL_FreeSurface(s);
  if (!ok || size <= 0) {
    LogError(std::string("EncodeJpeg failed: ") + IMG_GetError());
    out.clear();
    return out;
  }
  out.resize(size_t(size));
  out.shrink_to_fit();
  return out;
}

// --- Renderer ---

static std::unique_ptr<Renderer> Finish(std::unique_ptr<Renderer> r, SDL_Window* window) {
  SDL_RendererInfo info;
  RendererState& st = StateOf(r.get());
  st.sdl = r->Sdl();
  st.software = SDL_GetRendererInfo(r->Sdl(), &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(r->Sdl(), &ow, &oh);
  const size_t screenBytes = size_t(std::max(0, ow)) * size_t(std::max(0, oh)) * 4;
  st.maxScaledBytes = std::max(kMinScaledBytes, kScaledScreens * screenBytes);
  st.maxTextBytes = std::max(kMinTextBytes, kTextScreens * screenBytes);
  if (st.software && window) {
    // A window's surface usually has no alpha (XRGB); textures then carry the same layout plus alpha.
    if (SDL_Surface* target = SDL_GetWindowSurface(window)) st.textureFormat = TextureFormatFor(target->format->format);
  }
  SDL_RenderSetLogicalSize(r->Sdl(), int(kReferenceWidth), int(kReferenceHeight));
  SDL_SetRenderDrawBlendMode(r->Sdl(), SDL_BLENDMODE_BLEND);
  return r;
}

std::unique_ptr<Renderer> Renderer::CreateOffscreen(int width, int height, uint32_t pixelFormat) {
  if (width <= 0 || height <= 0) {
    LogError("Renderer::CreateOffscreen: bad size");
    return nullptr;
  }
  if (pixelFormat == 0) pixelFormat = SDL_PIXELFORMAT_RGBA32;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, pixelFormat);
  if (!surface) {
    LogError(std::string("Renderer::CreateOffscreen: ") + SDL_GetError());
    return nullptr;
  }
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
  if (!sdl) {
    LogError(std::string("Renderer::CreateOffscreen: ") + SDL_GetError());
    SDL_FreeSurface(surface);
    return nullptr;
  }
  std::unique_ptr<Renderer> r(new Renderer());
  r->renderer_ = sdl;
  r->surface_ = surface;
  r->ownsWindowRenderer_ = false;
  StateOf(r.get()).serial = g_nextSerial++;
  std::unique_ptr<Renderer> out = Finish(std::move(r), nullptr);
  RendererState& st = StateOf(out.get());
  if (pixelFormat != SDL_PIXELFORMAT_RGBA32) st.textureFormat = TextureFormatFor(pixelFormat);
  // One pixel per unit and no bars: pictures are copied 1:1 into the offscreen surface directly.
  float sx = 0, sy = 0;
  SDL_Rect viewport{};
  SDL_RenderGetScale(out->Sdl(), &sx, &sy);
  SDL_RenderGetViewport(out->Sdl(), &viewport);
  if (out->surface_ && out->surface_->format->format == SDL_PIXELFORMAT_RGBA32 && sx == 1.0f && sy == 1.0f &&
      viewport.x == 0 && viewport.y == 0 && viewport.w == out->surface_->w && viewport.h == out->surface_->h) {
    st.direct = out->surface_;
    st.clipPixels = {0, 0, out->surface_->w, out->surface_->h};
  }
  return out;
}

// Whether an OpenGL renderer rasterises on the CPU (no GPU: Mesa's llvmpipe and the like). SDL's
// own software renderer draws this engine's scenes at a fraction of that cost.
static bool RasterisesOnCpu(SDL_Renderer* sdl) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(sdl, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!getString) return false;
  constexpr unsigned int kGlRenderer = 0x1F01;
  const unsigned char* name = getString(kGlRenderer);
  if (!name) return false;
  const std::string_view gl(reinterpret_cast<const char*>(name));
  for (std::string_view cpu : {"llvmpipe", "softpipe", "Software Rasterizer", "SwiftShader"}) {
    if (gl.find(cpu) != std::string_view::npos) return true;
  }
  return false;
}

// Linux without a render node has no GPU to draw with: an OpenGL renderer would only load and
// start a CPU rasteriser (tens of MiB and a thread per core) to be thrown away.
static bool NoGpuPresent() {
#ifdef __linux__
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    if (entry.path().filename().string().rfind("renderD", 0) == 0) return false;
  }
  return true;
#else
  return false;
#endif
}

std::unique_ptr<Renderer> Renderer::CreateForWindow(SDL_Window* window) {
  if (!window) return nullptr;
  const char* chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  const bool userChoice = chosen && *chosen;
  SDL_Renderer* sdl = nullptr;
  if (userChoice || !NoGpuPresent()) {
    sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  }
  if (sdl && !userChoice && RasterisesOnCpu(sdl)) {
    LogInfo("The accelerated renderer draws on the CPU; using the software renderer instead");
    SDL_DestroyRenderer(sdl);
    sdl = nullptr;
  }
  if (!sdl) {
    // The window's own pixels go straight to the display: behind a framebuffer texture the
    // CPU-side OpenGL would copy and rasterise every frame again.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!sdl) {
    LogError(std::string("Renderer::CreateForWindow: ") + SDL_GetError());
    return nullptr;
  }
  std::unique_ptr<Renderer> r(new Renderer());
  r->renderer_ = sdl;
  r->ownsWindowRenderer_ = true;
  StateOf(r.get()).serial = g_nextSerial++;
  return Finish(std::move(r), window);
}

Renderer::~Renderer() {
  RendererState& st = StateOf(this);
  for (auto& [k, e] : st.texts) FreeText(e);
  for (auto& [k, e] : st.scaled) FreeScaled(e);
  if (st.damage.snapshot) SDL_FreeSurface(st.damage.snapshot);
  st.damage.snapshot = nullptr;
  if (st.damage.under) SDL_FreeSurface(st.damage.under);
  st.damage.under = nullptr;
  st.texts.clear();
  st.scaled.clear();
  ForgetState(this);  // from here on sprites know their textures of this renderer are gone
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
}

int Renderer::PixelWidth() const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  return w;
}

int Renderer::PixelHeight() const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  return h;
}

float Renderer::PixelsPerUnit() const {
  float sx = 1, sy = 1;
  SDL_RenderGetScale(renderer_, &sx, &sy);
  return sx > 0 ? sx : 1.0f;
}

void Renderer::BeginFrame(Color clear) {
  RendererState& st = StateOf(this);
  st.frame++;
  if (!st.damage.armed) st.stats = {};  // no record before this frame
  clips_.clear();
  drawnSincePresent_ = true;
  DamageState& d = st.damage;
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  SDL_Surface* target = Target();
  st.fadeTarget = nullptr;
  if (st.software && !st.direct && st.ownFades && target && SameChannels(st, target) && PixelsPerUnit() >= 0.05f) {
    // Where SDL puts the reference area's corner: with no clip, SDL sets the target's clip to it.
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    const SDL_Rect outOfSight{-64, -64, 1, 1};
    SDL_RenderFillRect(renderer_, &outOfSight);
    SDL_RenderFlush(renderer_);
    st.viewportPixels = {target->clip_rect.x, target->clip_rect.y};
    st.fadeTarget = target;
  }
  const bool sameTarget = d.valid && ow == d.outW && oh == d.outH;
  const bool fromUnder = d.armed && d.restoreUnder && d.underValid && target && d.under &&
                         d.under->w == target->w && d.under->h == target->h &&
                         d.under->format->format == target->format->format;
  d.recording = false;
  d.hasClip = false;
  d.tracking = d.armed;
  d.partialNow = d.armed && d.partial && sameTarget && (fromUnder || !d.restoreUnder);
  d.restoreUnder = false;
  if (!d.tracking) d.underAt = 0;
  // A frame drawn without a record before it leaves the target unknown to the tracking.
  d.valid = d.armed && target;
  d.armed = false;
  d.outW = ow, d.outH = oh;
  d.drawIndex = 1;  // call 0 of a record is the clear colour
  if (!d.tracking || !sameTarget || !target || !d.snapshot || d.snapshot->w != target->w ||
      d.snapshot->h != target->h || d.snapshot->format->format != target->format->format) {
    d.snapOps = 0;
  }
  d.restore = d.tracking && d.snapOps > 0;
  if (!d.tracking) d.takeAt = 0;
  d.boxIndex = 0;
  d.shown.clear();
  d.clear = clear;
  st.stats.drawn = true;
  st.stats.whole = !d.partialNow;
  st.stats.restored = d.restore;
  if (d.partialNow) {
    const float k = PixelsPerUnit();
    st.stats.damageBoxes = int(d.boxes.size());
    for (const DamageBox& box : d.boxes) st.stats.damagePixels += (long long)std::llround(box.Area() * k * k);
    if (fromUnder) {
      // The cover has gone: the layers under it come back, and only the calls that differ from
      // the ones under it are drawn again.
      SDL_RenderFlush(renderer_);
      CopyPixels(d.under, target);
      st.stats.copied += (long long)target->w * target->h;
      st.stats.underRestored = true;
      if (d.boxes.empty()) {
        d.dl = d.dt = d.dr = d.db = 0;  // nothing else changed: no call draws
        return;
      }
    }
    StartDamagePass();
    return;
  }
  st.stats.damageBoxes = 1;
  st.stats.damagePixels = (long long)ow * oh;
  SetClip(StateOf(this), renderer_, nullptr);
  if (d.restore) {
    SDL_RenderFlush(renderer_);
    CopyPixels(d.snapshot, target);
    st.stats.copied += (long long)target->w * target->h;
    return;
  }
  // Letterbox bars black, the reference area in the clear colour (one pass when there are no bars).
  SDL_Rect viewport;
  SDL_RenderGetViewport(renderer_, &viewport);
  float scale = PixelsPerUnit();
  bool bars = std::lround(viewport.w * scale) < PixelWidth() || std::lround(viewport.h * scale) < PixelHeight();
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  if (bars) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, clear.a);
    SDL_FRect all{0, 0, kReferenceWidth, kReferenceHeight};
    SDL_RenderFillRectF(renderer_, &all);
  } else {
    SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, clear.a);
    SDL_RenderClear(renderer_);
  }
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

void Renderer::StartDamagePass() {
  DamageState& d = StateOf(this).damage;
  const DamageBox& box = d.boxes[d.boxIndex];
  d.dl = box.l, d.dt = box.t, d.dr = box.r, d.db = box.b;
  d.drawIndex = 1;  // call 0 of a record is the clear colour
  clips_.clear();
  d.hasClip = false;
  ApplyClip();
  RendererState& st = StateOf(this);
  if (d.restore && st.direct && d.snapshot->format->format == st.direct->format->format) {
    // The static layers cover the whole damage: copy them back into its pixels (the target's
    // clip, as ApplyClip has just set it) instead of clearing those first.
    SDL_RenderFlush(renderer_);
    const SDL_Rect& c = st.clipPixels;
    st.stats.copied += (long long)c.w * c.h;
    for (int y = c.y; y < c.y + c.h; ++y) {
      std::memcpy(TargetRow(st.direct, c.x, y), TargetRow(d.snapshot, c.x, y), size_t(c.w) * 4);
    }
    NoteShownPixels();
    return;
  }
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, d.clear.r, d.clear.g, d.clear.b, d.clear.a);
  if (d.restore) {
    // The static layers cover the whole damage, so it needs no clear: a fill out of sight only
    // makes SDL set the target's clip to the damage's pixels exactly, and the layers are copied
    // back into just those.
    const SDL_Rect outOfSight{-64, -64, 1, 1};
    SDL_RenderFillRect(renderer_, &outOfSight);
    SDL_RenderFlush(renderer_);
    SDL_SetSurfaceBlendMode(d.snapshot, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(d.snapshot, nullptr, Target(), nullptr);
  } else {
    SDL_Rect damage{d.dl, d.dt, d.dr - d.dl, d.db - d.dt};
    SDL_RenderFillRect(renderer_, &damage);
  }
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  NoteShownPixels();
}

// The window pixels a partial frame can change: each damage box (in its pass), outwards, with room
// for SDL's rounding, within the target. A whole frame shows the whole window.
void Renderer::NoteShownPixels() {
  DamageState& d = StateOf(this).damage;
  SDL_Surface* target = Target();
  if (surface_ || !target) return;
  SDL_Rect viewport{};
  SDL_RenderGetViewport(renderer_, &viewport);
  float sx = 1, sy = 1;
  SDL_RenderGetScale(renderer_, &sx, &sy);
  // The viewport SDL reports is in whole units: its corner may lie up to a unit off.
  const int mx = 2 + int(std::ceil(sx)), my = 2 + int(std::ceil(sy));
  const int l = int(std::floor((viewport.x + d.dl) * sx)) - mx;
  const int t = int(std::floor((viewport.y + d.dt) * sy)) - my;
  const int r = int(std::ceil((viewport.x + d.dr) * sx)) + mx;
  const int b = int(std::ceil((viewport.y + d.db) * sy)) + my;
  SDL_Rect box{l, t, r - l, b - t};
  const SDL_Rect all{0, 0, target->w, target->h};
  if (SDL_IntersectRect(&box, &all, &box)) d.shown.push_back(box);
}

bool Renderer::NextDamagePass() {
  DamageState& d = StateOf(this).damage;
  if (!d.partialNow || d.boxIndex + 1 >= d.boxes.size()) return false;
  ++d.boxIndex;
  StartDamagePass();
  return true;
}

void Renderer::EndFrame() {
  StateOf(this).fadeTarget = nullptr;
  StateOf(this).lastStats = StateOf(this).stats;
  DamageState& d = StateOf(this).damage;
  const bool partial = d.partialNow;
  d.partialNow = d.tracking = d.restore = false;
  d.takeAt = 0;
  if (surface_) {
    SDL_RenderFlush(renderer_);
  } else if (drawnSincePresent_) {
    // A frame redrawn only where it changed sends only those pixels to the display.
    SDL_Window* window = SDL_RenderGetWindow(renderer_);
    bool shown = false;
    if (partial && window && !d.shown.empty() && Target()) {
      SDL_RenderFlush(renderer_);
      shown = SDL_UpdateWindowSurfaceRects(window, d.shown.data(), int(d.shown.size())) == 0;
    }
    if (!shown) SDL_RenderPresent(renderer_);
  }
  d.shown.clear();
  drawnSincePresent_ = false;
}

// The pixels (relative to the reference area's corner) that drawing can reach: the reference
// area, within the innermost clip. Rounded outwards.
static SDL_Rect VisiblePixels(const std::vector<Rect>& clips, float scale) {
  float l = 0, t = 0, r = kReferenceWidth, b = kReferenceHeight;
  if (!clips.empty()) {
    const Rect& c = clips.back();
    l = std::max(l, c.Left() + kHalfW);
    r = std::min(r, c.Right() + kHalfW);
    t = std::max(t, kHalfH - c.Top());
    b = std::min(b, kHalfH - c.Bottom());
  }
  const int pl = int(std::floor(l * scale)) - 1, pt = int(std::floor(t * scale)) - 1;
  const int pr = int(std::ceil(r * scale)) + 1, pb = int(std::ceil(b * scale)) + 1;
  return {pl, pt, std::max(0, pr - pl), std::max(0, pb - pt)};
}

static bool ClipIsEmpty(const std::vector<Rect>& clips) {
  return !clips.empty() && (clips.back().size.x <= 0 || clips.back().size.y <= 0);
}

void Renderer::FillRect(const Rect& rect, Color color, float rotation) {
  if (color.a == 0 || ClipIsEmpty(clips_)) return;
  if (rotation != 0) {
    DrawSprite(*WhiteSprite(), rect, color, rotation, false);
    return;
  }
  if (!NoteOp(HashRect(Mix(1, Packed(color)), rect), rect.Left() + kHalfW, kHalfH - rect.Top(),
              rect.Right() + kHalfW, kHalfH - rect.Bottom())) {
    return;
  }
  SDL_FRect dst;
  if (!Snap(rect.Left() + kHalfW, kHalfH - rect.Top(), rect.Right() + kHalfW, kHalfH - rect.Bottom(),
            PixelsPerUnit(), dst)) {
    return;
  }
  SDL_SetRenderDrawBlendMode(renderer_, color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, color.r, color.g, color.b, color.a);
  ++StateOf(this).stats.sdlCalls;
  SDL_RenderFillRectF(renderer_, &dst);
}

void Renderer::DrawSprite(const Sprite& sprite, const Rect& rect, Color tint, float rotation, bool sliced,
                          float fill, bool fillVertical, bool fillCenter) {
  if (tint.a == 0 || fill <= 0 || rect.size.x <= 0 || rect.size.y <= 0 || ClipIsEmpty(clips_)) return;
  {
    uint64_t h = HashRect(Mix(Mix(2, sprite.Id()), Packed(tint) | Bits(rotation) << 32), rect);
    h = Mix(h, Bits(fill) | uint64_t(sliced) << 32 | uint64_t(fillVertical) << 33 | uint64_t(fillCenter) << 34);
    const float cx = rect.center.x + kHalfW, cy = kHalfH - rect.center.y;
    // A rectangle turned by quarter turns is a rectangle again; turned otherwise, it stays within
    // the circle through its corners.
    const double turns = double(rotation) / 90.0;
    const bool quarterTurns = std::abs(turns - std::round(turns)) < 1e-4;
    const bool across = quarterTurns && (static_cast<long long>(std::round(turns)) % 2 != 0);
    float hx = across ? rect.size.y * 0.5f : rect.size.x * 0.5f;
    float hy = across ? rect.size.x * 0.5f : rect.size.y * 0.5f;
    if (!quarterTurns) hx = hy = rect.size.Length() * 0.5f;
    RendererState& st = StateOf(this);
    if (st.direct && st.cullCovered && st.damage.recording && tint.a == 255 && fill >= 1 && rotation == 0 &&
        (!sliced || !sprite.GetBorder().Any())) {
      // Drawn whole, unturned and at full opacity onto the renderer's own target: where its
      // pixels are opaque it replaces whatever lies under it (see PieceDrawer::Piece and
      // EndRecord).
      SDL_FRect dst;
      SDL_Rect px;
      if (Snap(rect.Left() + kHalfW, kHalfH - rect.Top(), rect.Right() + kHalfW, kHalfH - rect.Bottom(), 1.0f, dst,
               &px)) {
        st.pendingSprite = &sprite;
        st.pendingX = int(dst.x), st.pendingY = int(dst.y), st.pendingW = px.w, st.pendingH = px.h;
      }
    }
    if (!NoteOp(h, cx - hx, cy - hy, cx + hx, cy + hy)) return;
  }
  SDL_Surface* surf = sprite.Surface();
  if (!surf) return;
  const float tw = float(surf->w), th = float(surf->h);

  const float L = rect.Left() + kHalfW, R = rect.Right() + kHalfW;
  const float T = kHalfH - rect.Top(), B = kHalfH - rect.Bottom();
  const float scale = PixelsPerUnit();
  PieceDrawer d{renderer_, &StateOf(this), &sprite, tint, scale, -double(rotation),
                {rect.center.x + kHalfW, kHalfH - rect.center.y}, L, T, R, B, VisiblePixels(clips_, scale), pulseTag_};
  if (fill < 1) {
    if (fillVertical) {
      d.cropT = B - (B - T) * fill;  // filled from the bottom
    } else {
      d.cropR = L + (R - L) * fill;  // filled from the left
    }
  }
  const Sprite::Border& b = sprite.GetBorder();
  if (!sliced || !b.Any()) {
    d.Piece(0, 0, tw, th, L, T, R, B);
    return;
  }
  // Corners keep their size; when the rectangle is smaller than two borders they shrink together.
  float k = std::min({1.0f, (R - L) / float(std::max(1, b.left + b.right)),
                      (B - T) / float(std::max(1, b.top + b.bottom))});
  float ux = tw / float(std::max(1, sprite.Width())), uy = th / float(std::max(1, sprite.Height()));
  const float sx[4] = {0, b.left * ux, tw - b.right * ux, tw};
  const float sy[4] = {0, b.top * uy, th - b.bottom * uy, th};
  const float dx[4] = {L, L + b.left * k, R - b.right * k, R};
  const float dy[4] = {T, T + b.top * k, B - b.bottom * k, B};
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      if (i == 1 && j == 1 && !fillCenter) continue;
      d.Piece(sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j], dx[i], dy[j], dx[i + 1], dy[j + 1]);
    }
  }
}

void Renderer::DrawTextRun(Font& font, const std::string& utf8, Vec2 topLeft, Color color) {
  if (utf8.empty() || color.a == 0 || ClipIsEmpty(clips_)) return;
  const float scale = PixelsPerUnit();
  Font& face = font.ForText(utf8);
  // The face at the target's pixel size, so the glyphs are rasterised sharp rather than scaled.
  Font* px = GetFont(face.Face(), std::max(1, int(std::lround(face.PixelSize() * scale))));
  if (!px) return;
  RendererState& st = StateOf(this);
  // The colour is baked into the pixels: a plain blended copy is much faster in the software
  // blitter than a colour-modulated one. Only the alpha is modulated (fades).
  const uint32_t rgb = uint32_t(color.r) << 16 | uint32_t(color.g) << 8 | color.b;
  uint64_t key = Mix(std::hash<std::string_view>()(utf8), reinterpret_cast<uintptr_t>(px)) ^ rgb;
  auto it = st.texts.find(key);
  if (it == st.texts.end() || it->second.font != px || it->second.rgb != rgb || it->second.text != utf8) {
    if (it != st.texts.end()) {
      st.textBytes -= size_t(it->second.w) * it->second.h * 4;
      FreeText(it->second);
      st.texts.erase(it);
    }
    if (st.texts.size() >= kMaxTextTextures || st.textBytes > st.maxTextBytes) {
      // Drop the least recently drawn ones: half of them, or down to three quarters of the bytes.
      std::vector<std::pair<uint64_t, uint64_t>> ages;
      ages.reserve(st.texts.size());
      for (auto& [k, e] : st.texts) ages.emplace_back(e.lastUse, k);
      std::sort(ages.begin(), ages.end());
      const bool full = st.texts.size() >= kMaxTextTextures;
      for (size_t i = 0; i < ages.size(); ++i) {
        if (full ? i >= ages.size() / 2 : st.textBytes <= st.maxTextBytes * 3 / 4) break;
        auto victim = st.texts.find(ages[i].second);
        st.textBytes -= size_t(victim->second.w) * victim->second.h * 4;
        FreeText(victim->second);
        st.texts.erase(victim);
      }
    }
    SDL_Surface* s = TTF_RenderUTF8_Blended(px->Ttf(), utf8.c_str(), SDL_Color{color.r, color.g, color.b, 255});
    if (s && s->format->format != SDL_PIXELFORMAT_RGBA32) {
      SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
      SDL_FreeSurface(s);
      s = c;
    }
    if (!s) return;
    TextEntry e;
    e.text = utf8;
    e.font = px;
    e.rgb = rgb;
    e.w = s->w;
    e.h = s->h;
    if (st.direct) {
      e.pixels = s;  // blended by the renderer itself, as SDL would blend a texture of it
    } else {
      e.texture = detail::CreateTexture(renderer_, s);
      SDL_FreeSurface(s);
      if (!e.texture) return;
      SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
    }
    st.textBytes += size_t(e.w) * e.h * 4;
    ++st.stats.textsMade;
    st.stats.textPixels += (long long)e.w * e.h;
    it = st.texts.emplace(key, std::move(e)).first;
  }
  TextEntry& e = it->second;
  e.lastUse = st.frame;
  float pl = std::round((topLeft.x + kHalfW) * scale), pt = std::round((kHalfH - topLeft.y) * scale);
  SDL_FRect dst{(pl + kEdgeBias) / scale, (pt + kEdgeBias) / scale, (e.w + kEdgeBias) / scale,
                (e.h + kEdgeBias) / scale};
  const uint64_t h = Mix(Mix(Mix(3, key), reinterpret_cast<uintptr_t>(px)), Bits(topLeft.x) | Bits(topLeft.y) << 32);
  if (!NoteOp(Mix(h, Packed(color)), dst.x, dst.y, dst.x + dst.w, dst.y + dst.h)) return;
  if (e.pixels) {
    BlitDirect(st, renderer_, e.pixels, {0, 0, e.w, e.h}, dst, true, color.a);
    return;
  }
  SDL_SetTextureAlphaMod(e.texture, color.a);
  ++st.stats.sdlCalls;
  SDL_RenderCopyF(renderer_, e.texture, nullptr, &dst);
}

void Renderer::PushClip(const Rect& rect) {
  clips_.push_back(clips_.empty() ? rect : clips_.back().Intersect(rect));
  ApplyClip();
}

void Renderer::PopClip() {
  if (clips_.empty()) return;
  clips_.pop_back();
  ApplyClip();
}

void Renderer::ApplyClip() {
  DamageState& d = StateOf(this).damage;
  if (!clips_.empty()) {
    const Rect& c = clips_.back();
    if (c.size.x <= 0 || c.size.y <= 0) return;  // nothing is drawn until the matching PopClip
    const float fl = std::clamp(c.Left() + kHalfW, -kReferenceWidth, 2 * kReferenceWidth);
    const float ft = std::clamp(kHalfH - c.Top(), -kReferenceHeight, 2 * kReferenceHeight);
    const float fr = std::clamp(c.Right() + kHalfW, -kReferenceWidth, 2 * kReferenceWidth);
    const float fb = std::clamp(kHalfH - c.Bottom(), -kReferenceHeight, 2 * kReferenceHeight);
    int l = int(std::lround(fl)), t = int(std::lround(ft));
    int r = int(std::lround(fr)), b = int(std::lround(fb));
    d.hasClip = true;
    d.cl = l, d.ct = t, d.cr = l + std::max(1, r - l), d.cb = t + std::max(1, b - t);
  } else {
    d.hasClip = false;
  }
  if (d.recording) return;
  if (!d.hasClip && !d.partialNow) {
    SetClip(StateOf(this), renderer_, nullptr);
    return;
  }
  int l = d.hasClip ? d.cl : 0, t = d.hasClip ? d.ct : 0;
  int r = d.hasClip ? d.cr : int(kReferenceWidth), b = d.hasClip ? d.cb : int(kReferenceHeight);
  if (d.partialNow) {
    // Drawing calls outside the damage are skipped, so an empty overlap draws nothing anyway.
    l = std::max(l, d.dl), t = std::max(t, d.dt), r = std::min(r, d.dr), b = std::min(b, d.db);
  }
  SDL_Rect sdl{l, t, std::max(1, r - l), std::max(1, b - t)};
  SetClip(StateOf(this), renderer_, &sdl);
}

size_t Renderer::CachedTextBytes() const { return StateOf(this).textBytes; }
const Renderer::FrameStats& Renderer::LastFrameStats() const { return StateOf(this).lastStats; }
void Renderer::SetOwnFades(bool on) { StateOf(this).ownFades = on; }
void Renderer::SetScaleWhileBlending(bool on) { StateOf(this).scaleWhileBlending = on; }
void Renderer::SetCullCovered(bool on) { StateOf(this).cullCovered = on; }
size_t Renderer::CachedPieceBytes() const { return StateOf(this).scaledBytes; }

// --- damage tracking ---

bool Renderer::TracksDamage() const { return StateOf(this).software && Target() != nullptr; }

void Renderer::Invalidate() {
  DamageState& d = StateOf(this).damage;
  d.valid = false;
  d.snapOps = 0;
  d.underValid = false;
}

SDL_Surface* Renderer::Target() const {
  if (surface_) return surface_;
  SDL_Window* window = SDL_RenderGetWindow(renderer_);
  return window && StateOf(this).software ? SDL_GetWindowSurface(window) : nullptr;
}

void Renderer::CopyPixels(SDL_Surface* from, SDL_Surface* to) {
  if (!from || !to || from->w != to->w || from->h != to->h || from->format->format != to->format->format) return;
  SDL_LockSurface(from);
  SDL_LockSurface(to);
  const size_t row = size_t(from->w) * from->format->BytesPerPixel;
  for (int y = 0; y < from->h; ++y) {
    std::memcpy(static_cast<uint8_t*>(to->pixels) + size_t(y) * to->pitch,
                static_cast<const uint8_t*>(from->pixels) + size_t(y) * from->pitch, row);
  }
  SDL_UnlockSurface(to);
  SDL_UnlockSurface(from);
}

bool Renderer::CopyTargetInto(SDL_Surface*& copy) {
  SDL_Surface* target = Target();
  if (!target) return false;
  if (!copy || copy->w != target->w || copy->h != target->h || copy->format->format != target->format->format) {
    if (copy) SDL_FreeSurface(copy);
    copy = SDL_CreateRGBSurfaceWithFormat(0, target->w, target->h, 32, target->format->format);
    if (!copy) return false;
  }
  SDL_RenderFlush(renderer_);
  CopyPixels(target, copy);
  StateOf(this).stats.copied += (long long)target->w * target->h;
  return true;
}

void Renderer::TakeSnapshot(size_t ops) {
  DamageState& d = StateOf(this).damage;
  if (!CopyTargetInto(d.snapshot)) return;
  d.snapOps = ops;
  StateOf(this).stats.snapshotTaken = true;
}

void Renderer::TakeUnderCover(size_t ops) {
  DamageState& d = StateOf(this).damage;
  d.underValid = false;
  if (ops > d.last.size() || !CopyTargetInto(d.under)) return;
  // Only what decides the pixels is kept: the pictures may be gone when these are compared.
  d.underCalls.assign(d.last.begin(), d.last.begin() + std::ptrdiff_t(ops));
  for (DrawOp& op : d.underCalls) op.sprite = nullptr, op.opaque = nullptr;
  d.underValid = true;
  StateOf(this).stats.underTaken = true;
}

void Renderer::BeginRecord(Color clear) {
  RendererState& st = StateOf(this);
  st.stats = {};
  // No call of the last frame is drawn any more: its opaque runs may go.
  if (st.opaque.size() > kMaxOpaqueEntries) st.opaque.clear();
  if (st.sourceRuns.size() > kMaxOpaqueEntries) st.sourceRuns.clear();
  if (st.shownRuns.size() > kMaxOpaqueEntries) st.shownRuns.clear();
  DamageState& d = StateOf(this).damage;
  d.recording = true;
  d.armed = false;
  d.partialNow = d.tracking = d.restore = false;
  d.ops.clear();
  d.restoreUnder = false;
  d.underAt = 0;
  clips_.clear();
  d.hasClip = false;
  // The clear colour is call 0, under everything.
  d.ops.push_back({Mix(7, Packed(clear)), 0, 0, int(kReferenceWidth), int(kReferenceHeight)});
}

bool Renderer::NoteOp(uint64_t hash, float l, float t, float r, float b) {
  RendererState& st = StateOf(this);
  DamageState& d = st.damage;
  const Sprite* opaqueSprite = st.pendingSprite;
  st.pendingSprite = nullptr;
  st.cover.clear();
  if (!d.recording && !d.tracking) return true;
  int il = Outward(l, false), it = Outward(t, false), ir = Outward(r, true), ib = Outward(b, true);
  il = std::max(il, 0), it = std::max(it, 0);
  ir = std::min(ir, int(kReferenceWidth)), ib = std::min(ib, int(kReferenceHeight));
  if (d.hasClip) {
    il = std::max(il, d.cl), it = std::max(it, d.ct), ir = std::min(ir, d.cr), ib = std::min(ib, d.cb);
    hash = Mix(hash, uint64_t(uint32_t(d.cl)) | uint64_t(uint32_t(d.ct)) << 32);
    hash = Mix(hash, uint64_t(uint32_t(d.cr)) | uint64_t(uint32_t(d.cb)) << 32);
  }
  if (ir <= il || ib <= it) return false;  // out of sight
  if (d.recording) {
    d.ops.push_back({hash, il, it, ir, ib, d.hasClip, d.cl, d.ct, d.cr, d.cb, pulseTag_, opaqueSprite, st.pendingX,
                     st.pendingY, st.pendingW, st.pendingH});
    return false;
  }
  const size_t index = d.drawIndex++;
  if (index == d.takeAt && !d.partialNow) TakeSnapshot(index);
  if (index == d.underAt && !d.partialNow) TakeUnderCover(index);
  if (d.restore && index < d.snapOps) return false;  // its pixels came with the snapshot
  if (d.partialNow && !(il < d.dr && d.dl < ir && it < d.db && d.dt < ib)) return false;
  ++st.stats.calls;
  if (st.cullCovered && st.direct && index < d.last.size()) NoteCover(index, il, it, ir, ib);
  return true;
}

// The parts of the box (l, t, r, b) that opaque pictures drawn later in this pass replace, for the
// call `index` (see RendererState::cover). A call before the kept static layers' end is covered
// only by calls before it too, so that the layers come out whole.
void Renderer::NoteCover(size_t index, int l, int t, int r, int b) {
  RendererState& st = StateOf(this);
  DamageState& d = st.damage;
  if (d.partialNow) l = std::max(l, d.dl), t = std::max(t, d.dt), r = std::min(r, d.dr), b = std::min(b, d.db);
  size_t end = d.last.size();
  if (!d.partialNow && d.takeAt > index) end = std::min(end, d.takeAt);
  if (!d.partialNow && d.underAt > index) end = std::min(end, d.underAt);
  const auto first = std::upper_bound(d.opaqueOps.begin(), d.opaqueOps.end(), index);
  for (auto j = first; j != d.opaqueOps.end() && *j < end; ++j) {
    const DrawOp& o = d.last[*j];
    // Where it draws: its pixels within its clip, the damage box and the target.
    int cl = std::max(o.ox, 0), ct = std::max(o.oy, 0);
    int cr = std::min(o.ox + o.opaque->w, st.direct->w), cb = std::min(o.oy + o.opaque->h, st.direct->h);
    if (o.clipped) cl = std::max(cl, o.cl), ct = std::max(ct, o.ct), cr = std::min(cr, o.cr), cb = std::min(cb, o.cb);
    if (d.partialNow) cl = std::max(cl, d.dl), ct = std::max(ct, d.dt), cr = std::min(cr, d.dr), cb = std::min(cb, d.db);
    if (cr <= l || r <= cl || cb <= t || b <= ct || cr <= cl || cb <= ct) continue;
    st.cover.push_back({o.opaque, o.ox, o.oy, cl, ct, cr, cb});
  }
}

// The damage of drawing the calls `now` over a target that shows the calls `before`, whose first
// `head` calls are the same: the boxes where pixels can change (see EndRecord).
static void FindDamage(RendererState& st, const std::vector<DrawOp>& now, const std::vector<DrawOp>& before,
                       size_t head, float pixelsPerUnit, std::vector<DamageBox>& boxes) {
  DamageState& d = st.damage;
  const size_t n = now.size(), m = before.size();
  size_t tail = 0;
  while (tail < n - head && tail < m - head && now[n - 1 - tail].hash == before[m - 1 - tail].hash) ++tail;
  // A pixel can change only where a call differs from the call in its place last frame. With as
  // many calls as before, those are the calls that differ (a call the same as before draws the
  // same pixels over the same pixels). Otherwise the calls in between are matched with the last
  // frame's in order: where only calls left out of the match touch a pixel, the calls that
  // touch it are the same ones in the same order as before, so only the boxes of calls added or
  // gone can change. Sections too long to match count as changed throughout.
  boxes.clear();
  const size_t a = n - tail - head, b = m - tail - head;
  const bool matched = n != m && MatchCalls(now.data() + head, a, before.data() + head, b, d.common,
                                            d.matchedNew, d.matchedOld);
  for (size_t i = head; i < n - tail; ++i) {
    if (n == m ? now[i].hash == before[i].hash : matched && d.matchedNew[i - head]) continue;
    boxes.push_back({now[i].l, now[i].t, now[i].r, now[i].b});
  }
  for (size_t i = head; i < m - tail; ++i) {
    if (n == m ? now[i].hash == before[i].hash : matched && d.matchedOld[i - head]) continue;
    boxes.push_back({before[i].l, before[i].t, before[i].r, before[i].b});
  }
  if (st.direct) d.cutBoxes = boxes;
  MergeDamage(boxes, now, std::max(0.05f, pixelsPerUnit));
  if (st.direct) {
    MergeDamage(d.cutBoxes, now, 1.0f, true);
    if (CutOverlaps(d.cutBoxes, now, 1.0f) && TotalArea(d.cutBoxes) < TotalArea(boxes)) boxes.swap(d.cutBoxes);
  }
}

// The number of calls `now` and `before` begin with alike.
static size_t SameHead(const std::vector<DrawOp>& now, const std::vector<DrawOp>& before) {
  size_t head = 0;
  while (head < now.size() && head < before.size() && now[head].hash == before[head].hash) ++head;
  return head;
}

bool Renderer::EndRecord() {
  RendererState& st = StateOf(this);
  DamageState& d = st.damage;
  d.recording = false;
  clips_.clear();
  d.hasClip = false;
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  bool partial = false;
  d.takeAt = 0;
  onlyPulses_ = false;
  pulseTag_ = false;
  if (d.valid && ow == d.outW && oh == d.outH) {
    // Calls before the first difference and after the last one draw the same pixels as before;
    // everything else can only have changed within the boxes of the calls in between.
    const size_t n = d.ops.size(), m = d.last.size();
    size_t head = 0;
    while (head < n && head < m && d.ops[head].hash == d.last[head].hash) ++head;
    if (head == n && n == m) {
      d.ops.clear();
      onlyPulses_ = true;
      return false;
    }
    if (n == m) {
      onlyPulses_ = true;
      for (size_t i = head; i < n && onlyPulses_; ++i) {
        if (d.ops[i].hash != d.last[i].hash && !(d.ops[i].pulse && d.last[i].pulse)) onlyPulses_ = false;
      }
    }
    FindDamage(st, d.ops, d.last, head, PixelsPerUnit(), d.boxes);
    double area = TotalArea(d.boxes);
    // When a cover of the whole screen has gone, the damage measured against the layers kept
    // under it can be far smaller than against the last frame.
    const double screen = double(kReferenceWidth) * kReferenceHeight;
    if (d.underValid && st.direct && area > kUnderCopyShare * screen) {
      FindDamage(st, d.ops, d.underCalls, SameHead(d.ops, d.underCalls), 1.0f, d.underBoxes);
      const double underArea = TotalArea(d.underBoxes);
      if (underArea + kUnderCopyShare * screen < area) {
        d.boxes.swap(d.underBoxes);
        area = underArea;
        d.restoreUnder = true;
      }
    }
    if (!d.boxes.empty()) {
      d.dl = d.boxes[0].l, d.dt = d.boxes[0].t, d.dr = d.boxes[0].r, d.db = d.boxes[0].b;
    }
    // A large damage is drawn whole: one clear costs less than clipping every call. The renderer's
    // own copies into an offscreen target clip at no cost, so there only a damage of nearly the
    // whole screen is.
    const double wholeShare = st.direct ? kWholeShareDirect : kWholeShare;
    partial = d.restoreUnder || (!d.boxes.empty() && area > 0 && area < wholeShare * screen);
    // The static layers: a snapshot holds while nothing under it changes; one is taken (in a
    // whole frame) once the first changed call has stayed the same for a few frames, and taken
    // again when that call settles well above the snapshot's layers.
    if (d.snapOps > head) d.snapOps = 0;
    if (head == d.stableHead) {
      ++d.stableFrames;
    } else {
      d.stableHead = head;
      d.stableFrames = 0;
    }
    // (A frame that starts from the layers under a cover that has gone takes it a frame later.)
    if (d.stableFrames >= kStableFrames && head >= kMinSnapshotOps && head >= d.snapOps + kMinSnapshotOps &&
        !d.restoreUnder) {
      d.takeAt = head;
      partial = false;
    }
  } else {
    d.snapOps = 0;
    d.underValid = false;
  }
  d.last.swap(d.ops);
  d.ops.clear();
  // A frame drawn whole keeps the layers under its last call that covers the whole screen (above
  // the static layers), unless the ones kept are of the same calls.
  d.underAt = 0;
  if (st.direct && !partial) {
    size_t cover = 0;
    for (size_t i = d.last.size(); i-- > std::max(kMinSnapshotOps, d.snapOps + 1);) {
      const DrawOp& op = d.last[i];
      if (op.l <= 0 && op.t <= 0 && op.r >= int(kReferenceWidth) && op.b >= int(kReferenceHeight)) {
        cover = i;
        break;
      }
    }
    const bool kept = d.underValid && d.underCalls.size() == cover &&
                      std::equal(d.underCalls.begin(), d.underCalls.end(), d.last.begin(),
                                 [](const DrawOp& a, const DrawOp& b) { return a.hash == b.hash; });
    if (cover > 0 && !kept) d.underAt = cover;
  }
  // The opaque pixels of the pictures that may cover others, now that the frame is to be drawn.
  d.opaqueOps.clear();
  for (size_t i = 0; i < d.last.size(); ++i) {
    DrawOp& op = d.last[i];
    if (!op.sprite) continue;
    // Drawn 1:1, or scaled linearly into a piece (a picture too large for one is scaled by SDL).
    const SDL_Surface* from = op.sprite->Surface();
    if (!from || ((op.ow != from->w || op.oh != from->h) && !PieceFits(st, from, {0, 0, from->w, from->h}, op.ow, op.oh))) {
      continue;
    }
    op.opaque = OpaqueAt(st, *op.sprite, from, op.ow, op.oh);
    if (op.opaque) d.opaqueOps.push_back(i);
  }
  d.armed = true;
  d.partial = partial;
  return true;
}

Image Renderer::Capture() const {
  Image img;
  int w = PixelWidth(), h = PixelHeight();
  if (w <= 0 || h <= 0) return img;
  img.width = w;
  img.height = h;
  img.rgba.resize(size_t(w) * h * 4);
  SDL_RenderFlush(renderer_);
  if (surface_ && surface_->format->format != SDL_PIXELFORMAT_RGBA32) {
    // Another layout (a window's, in tests) is converted; the unused byte becomes opaque alpha.
    SDL_LockSurface(surface_);
    const bool ok = SDL_ConvertPixels(w, h, surface_->format->format, surface_->pixels, surface_->pitch,
                                      SDL_PIXELFORMAT_RGBA32, img.rgba.data(), w * 4) == 0;
    SDL_UnlockSurface(surface_);
    if (!ok) LogError(std::string("Renderer::Capture: ") + SDL_GetError());
    return ok ? img : Image();
  }
  if (surface_) {
    SDL_LockSurface(surface_);
    for (int y = 0; y < h; ++y) {
      std::memcpy(img.rgba.data() + size_t(y) * w * 4, static_cast<uint8_t*>(surface_->pixels) + size_t(y) * surface_->pitch,
                  size_t(w) * 4);
    }
    SDL_UnlockSurface(surface_);
    return img;
  }
  // A window: read the whole output, bars included, then restore the letterboxing.
  SDL_RenderSetLogicalSize(renderer_, 0, 0);
  if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, img.rgba.data(), w * 4) != 0) {
    LogError(std::string("Renderer::Capture: ") + SDL_GetError());
    img = Image();
  }
  SDL_RenderSetLogicalSize(renderer_, int(kReferenceWidth), int(kReferenceHeight));
  return img;
}

}  // namespace eng
