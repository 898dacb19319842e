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
#include "engine/log.h"
#include "engine/sprite.h"

namespace eng {

namespace {

constexpr float kHalfW = kReferenceWidth * 0.5f;
constexpr float kHalfH = kReferenceHeight * 0.5f;
// Added to snapped pixel edges so SDL's truncation to whole pixels lands on the intended pixel.
constexpr float kEdgeBias = 0.01f;
constexpr size_t kMaxTextTextures = 512;

// A rendered text run in one colour.
struct TextEntry {
  std::string text;
  const Font* font = nullptr;
  uint32_t rgb = 0;
  SDL_Texture* texture = nullptr;
  int w = 0, h = 0;
  uint64_t lastUse = 0;
};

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
  bool opaque = false;
  uint64_t lastUse = 0;
};

// Per-renderer state kept beside the class: its serial (textures made for it are tagged with it)
// and the texture caches.
struct RendererState {
  uint64_t serial = 0;
  uint64_t frame = 0;
  bool software = false;
  std::unordered_map<uint64_t, TextEntry> texts;
  std::unordered_map<uint64_t, ScaledEntry> scaled;
  size_t scaledBytes = 0;
};

constexpr size_t kMaxScaledBytes = size_t(48) << 20;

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

void EvictScaled(RendererState& st) {
  std::vector<std::pair<uint64_t, uint64_t>> ages;
  ages.reserve(st.scaled.size());
  for (auto& [k, e] : st.scaled) ages.emplace_back(e.lastUse, k);
  std::sort(ages.begin(), ages.end());
  for (auto& [age, key] : ages) {
    if (st.scaledBytes <= kMaxScaledBytes * 3 / 4) break;
    auto it = st.scaled.find(key);
    st.scaledBytes -= size_t(it->second.w) * it->second.h * 4;
    SDL_DestroyTexture(it->second.texture);
    st.scaled.erase(it);
  }
}

// The region `src` of the sprite scaled (linearly) to w x h pixels (after `quarter` clockwise
// quarter turns), tinted, cached. The whole tint, opacity included, is baked in because the
// software blitter is several times slower when it modulates colours or alpha.
const ScaledEntry* ScaledPiece(RendererState& st, SDL_Renderer* renderer, const Sprite& sprite, const SDL_Rect& src,
                               int w, int h, Color tint, int quarter) {
  const uint32_t rgb = uint32_t(tint.r) << 16 | uint32_t(tint.g) << 8 | tint.b;
  uint64_t key = Mix(Mix(Mix(Mix(sprite.Id(), uint64_t(src.x) | uint64_t(src.y) << 32),
                             uint64_t(src.w) | uint64_t(src.h) << 32), uint64_t(w) | uint64_t(h) << 32),
                     rgb | uint64_t(tint.a) << 24 | uint64_t(quarter) << 32);
  auto it = st.scaled.find(key);
  if (it != st.scaled.end()) {
    ScaledEntry& e = it->second;
    if (e.spriteId == sprite.Id() && e.rgb == rgb && e.alpha == tint.a && e.quarter == quarter && e.src.x == src.x &&
        e.src.y == src.y && e.src.w == src.w && e.src.h == src.h && e.w == w && e.h == h) {
      e.lastUse = st.frame;
      return &e;
    }
    st.scaledBytes -= size_t(e.w) * e.h * 4;
    SDL_DestroyTexture(e.texture);
    st.scaled.erase(it);
  }
  SDL_Surface* from = sprite.Surface();
  if (!from || w <= 0 || h <= 0 || size_t(w) * h * 4 > kMaxScaledBytes / 4) return nullptr;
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
    for (int y = 0; y < h; ++y) {
      uint8_t* p = static_cast<uint8_t*>(to->pixels) + y * to->pitch;
      for (int x = 0; x < w; ++x, p += 4) {
        p[0] = uint8_t(p[0] * tint.r / 255);
        p[1] = uint8_t(p[1] * tint.g / 255);
        p[2] = uint8_t(p[2] * tint.b / 255);
        p[3] = uint8_t(p[3] * tint.a / 255);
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
  e.texture = SDL_CreateTextureFromSurface(renderer, to);
  SDL_FreeSurface(to);
  if (!e.texture) return nullptr;
  st.scaledBytes += size_t(w) * h * 4;
  const ScaledEntry* out = &st.scaled.emplace(key, e).first->second;
  if (st.scaledBytes > kMaxScaledBytes) {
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

// Draws source rectangles of one sprite into logical rectangles, cropped to a box (the filled
// part) and rotated about one common centre.
struct PieceDrawer {
  SDL_Renderer* renderer;
  RendererState* state;
  const Sprite* sprite;
  SDL_Texture* texture;
  Color tint;
  float scale;
  double angle;  // SDL degrees, clockwise on screen
  SDL_FPoint center;
  float cropL, cropT, cropR, cropB;
  SDL_Rect visible;  // target pixels that can change (the reference area within the clip)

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
      SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
      SDL_FPoint c{center.x - box.x, center.y - box.y};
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
      if (const ScaledEntry* e = ScaledPiece(*state, renderer, *sprite, src, px.w, px.h, baked, quarter)) {
        SDL_SetTextureAlphaMod(e->texture, 255);
        SDL_SetTextureColorMod(e->texture, 255, 255, 255);
        SDL_SetTextureBlendMode(e->texture, e->opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_RenderCopyF(renderer, e->texture, nullptr, &dst);
        return;
      }
      if (quarter != 0) {
        copyTurned();  // too large to cache: SDL turns it
        return;
      }
    }
    bool copy = state->software && tint.a == 255 && sprite->IsOpaque();
    SDL_SetTextureBlendMode(texture, copy ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_RenderCopyF(renderer, texture, &src, &dst);
  }
};

}  // namespace

namespace detail {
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

static std::unique_ptr<Renderer> Finish(std::unique_ptr<Renderer> r) {
  SDL_RendererInfo info;
  StateOf(r.get()).software = SDL_GetRendererInfo(r->Sdl(), &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
  SDL_RenderSetLogicalSize(r->Sdl(), int(kReferenceWidth), int(kReferenceHeight));
  SDL_SetRenderDrawBlendMode(r->Sdl(), SDL_BLENDMODE_BLEND);
  return r;
}

std::unique_ptr<Renderer> Renderer::CreateOffscreen(int width, int height) {
  if (width <= 0 || height <= 0) {
    LogError("Renderer::CreateOffscreen: bad size");
    return nullptr;
  }
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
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
  return Finish(std::move(r));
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
  return Finish(std::move(r));
}

Renderer::~Renderer() {
  RendererState& st = StateOf(this);
  for (auto& [k, e] : st.texts) SDL_DestroyTexture(e.texture);
  for (auto& [k, e] : st.scaled) SDL_DestroyTexture(e.texture);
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
  StateOf(this).frame++;
  clips_.clear();
  SDL_RenderSetClipRect(renderer_, nullptr);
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

void Renderer::EndFrame() {
  if (surface_) {
    SDL_RenderFlush(renderer_);
  } else {
    SDL_RenderPresent(renderer_);
  }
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
  SDL_FRect dst;
  if (!Snap(rect.Left() + kHalfW, kHalfH - rect.Top(), rect.Right() + kHalfW, kHalfH - rect.Bottom(),
            PixelsPerUnit(), dst)) {
    return;
  }
  SDL_SetRenderDrawBlendMode(renderer_, color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, color.r, color.g, color.b, color.a);
  SDL_RenderFillRectF(renderer_, &dst);
}

void Renderer::DrawSprite(const Sprite& sprite, const Rect& rect, Color tint, float rotation, bool sliced,
                          float fill, bool fillVertical, bool fillCenter) {
  if (tint.a == 0 || fill <= 0 || rect.size.x <= 0 || rect.size.y <= 0 || ClipIsEmpty(clips_)) return;
  SDL_Texture* tex = sprite.TextureFor(renderer_, StateOf(this).serial);
  if (!tex) return;
  SDL_Surface* surf = sprite.Surface();
  const float tw = float(surf->w), th = float(surf->h);
  SDL_SetTextureColorMod(tex, tint.r, tint.g, tint.b);
  SDL_SetTextureAlphaMod(tex, tint.a);

  const float L = rect.Left() + kHalfW, R = rect.Right() + kHalfW;
  const float T = kHalfH - rect.Top(), B = kHalfH - rect.Bottom();
  const float scale = PixelsPerUnit();
  PieceDrawer d{renderer_, &StateOf(this), &sprite, tex, tint, scale, -double(rotation),
                {rect.center.x + kHalfW, kHalfH - rect.center.y}, L, T, R, B, VisiblePixels(clips_, scale)};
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
      SDL_DestroyTexture(it->second.texture);
      st.texts.erase(it);
    }
    if (st.texts.size() >= kMaxTextTextures) {
      // Drop the least recently drawn half.
      std::vector<std::pair<uint64_t, uint64_t>> ages;
      ages.reserve(st.texts.size());
      for (auto& [k, e] : st.texts) ages.emplace_back(e.lastUse, k);
      std::nth_element(ages.begin(), ages.begin() + ages.size() / 2, ages.end());
      for (size_t i = 0; i < ages.size() / 2; ++i) {
        auto victim = st.texts.find(ages[i].second);
        SDL_DestroyTexture(victim->second.texture);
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
    e.texture = SDL_CreateTextureFromSurface(renderer_, s);
    SDL_FreeSurface(s);
    if (!e.texture) return;
    SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
    it = st.texts.emplace(key, std::move(e)).first;
  }
  TextEntry& e = it->second;
  e.lastUse = st.frame;
  SDL_SetTextureAlphaMod(e.texture, color.a);
  float pl = std::round((topLeft.x + kHalfW) * scale), pt = std::round((kHalfH - topLeft.y) * scale);
  SDL_FRect dst{(pl + kEdgeBias) / scale, (pt + kEdgeBias) / scale, (e.w + kEdgeBias) / scale,
                (e.h + kEdgeBias) / scale};
  SDL_RenderCopyF(renderer_, e.texture, nullptr, &dst);
}

void Renderer::PushClip(const Rect& rect) {
  clips_.push_back(clips_.empty() ? rect : clips_.back().Intersect(rect));
  const Rect& c = clips_.back();
  if (c.size.x <= 0 || c.size.y <= 0) return;  // nothing is drawn until the matching PopClip
  int l = int(std::lround(c.Left() + kHalfW)), t = int(std::lround(kHalfH - c.Top()));
  int r = int(std::lround(c.Right() + kHalfW)), b = int(std::lround(kHalfH - c.Bottom()));
  SDL_Rect sdl{l, t, std::max(1, r - l), std::max(1, b - t)};
  SDL_RenderSetClipRect(renderer_, &sdl);
}

void Renderer::PopClip() {
  if (clips_.empty()) return;
  clips_.pop_back();
  if (clips_.empty()) {
    SDL_RenderSetClipRect(renderer_, nullptr);
    return;
  }
  // Re-apply the enclosing clip (popping it and pushing it back recomputes the same rectangle).
  Rect top = clips_.back();
  clips_.pop_back();
  PushClip(top);
}

Image Renderer::Capture() const {
  Image img;
  int w = PixelWidth(), h = PixelHeight();
  if (w <= 0 || h <= 0) return img;
  img.width = w;
  img.height = h;
  img.rgba.resize(size_t(w) * h * 4);
  SDL_RenderFlush(renderer_);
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
