/*
 * Loads pictures as RGBA surfaces and shares them by resource path. LoadSprite takes size and
 * border from the manifest and makes a Sprite that at first may hold only a file name. Its pixels
 * are decoded by the first Surface() call, or earlier on a worker whose future Surface() then
 * collects; TextureFor uploads them for the renderer. The caches and the sprites' mutable fields
 * have no lock, so calls need one thread or outside synchronisation; the workers only decode files
 * and hand surfaces back.
 */
#include "engine/sprite.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/resources.h"

namespace eng {

namespace {

// The cross is a sixteenth of the shorter side thick, at least one pixel: at 64 x 64 it is 4
// pixels, so the horizontal bar starts at row 30.
SDL_Surface* MakeMagenta(int w, int h) {
  w = std::max(w, 2);
  h = std::max(h, 2);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return nullptr;
  SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 0, 255, 255));
  // A dark cross makes the stand-in obvious at any size.
  int t = std::max(1, std::min(w, h) / 16);
  SDL_Rect hbar{0, h / 2 - t / 2, w, t}, vbar{w / 2 - t / 2, 0, t, h};
  SDL_FillRect(s, &hbar, SDL_MapRGBA(s->format, 60, 0, 60, 255));
  SDL_FillRect(s, &vbar, SDL_MapRGBA(s->format, 60, 0, 60, 255));
  return s;
}

// Takes ownership of the surface: it is either returned unchanged or freed after conversion, so
// callers must go on with the result only. Null passes through, and a failed conversion also gives
// null.
SDL_Surface* ToRgba(SDL_Surface* s) {
  if (!s || s->format->format == SDL_PIXELFORMAT_RGBA32) return s;
  SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(s);
  return c;
}

// A zero width or height means the size is unknown, which makes the Sprite constructor read it
// from the picture.
struct ManifestEntry {
  int w = 0, h = 0;
  Sprite::Border border;
};

struct SpriteCache {
  bool manifestLoaded = false;
  std::unordered_map<std::string, ManifestEntry> manifest;
  std::unordered_map<std::string, std::shared_ptr<Sprite>> sprites;
};

SpriteCache& Cache() {
  static SpriteCache cache;
  return cache;
}

// No picture of the game comes near this side; a manifest that says more is damaged, and a
// placeholder of that size would ask for gigabytes.
constexpr int kMaxManifestSide = 8192;

// A whole number from 0 to kMaxManifestSide; false for any other value.
bool ManifestSide(const nlohmann::json& v, int& out) {
  // The range is tested in the number's own 64-bit type before narrowing; 4294967297 would
  // otherwise turn into 1 as an int. A value written as 64.0 is not an integer and is refused.
  if (!v.is_number_integer()) return false;
  if (v.is_number_unsigned() ? v.get<uint64_t>() > uint64_t(kMaxManifestSide)
                             : v.get<int64_t>() < 0 || v.get<int64_t>() > kMaxManifestSide) {
    return false;
  }
  out = v.get<int>();
  return true;
}

// One entry {"w": …, "h": …, "border": [left, bottom, right, top]}; absent members are 0.
bool ReadManifestEntry(const nlohmann::json& e, ManifestEntry& m) {
  // On failure the entry may be partly filled, so the caller must discard it.
  if (!e.is_object()) return false;
  for (auto [key, out] : {std::pair<const char*, int*>{"w", &m.w}, {"h", &m.h}}) {
    auto it = e.find(key);
    if (it != e.end() && !ManifestSide(*it, *out)) return false;
  }
  auto b = e.find("border");
  if (b == e.end()) return true;
  if (!b->is_array() || b->size() != 4) return false;
  return ManifestSide((*b)[0], m.border.left) && ManifestSide((*b)[1], m.border.bottom) &&
         ManifestSide((*b)[2], m.border.right) && ManifestSide((*b)[3], m.border.top);
}

void LoadManifest(SpriteCache& c) {
  // Set before reading, so a missing or broken manifest is not tried again for each sprite, only
  // after ClearSpriteCache.
  c.manifestLoaded = true;
  auto path = Res().ResolveFile("Sprites/sprites.json", {""});
  if (!path) return;
  std::ifstream in(*path);
  // With exceptions turned off, a syntax error yields a discarded value, which fails the object
  // test below.
  nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  if (!j.is_object()) {
    LogError("Sprite manifest is not a JSON object: " + *path);
    return;
  }
  for (auto& [name, e] : j.items()) {
    ManifestEntry m;
    if (!ReadManifestEntry(e, m)) {
      LogError("Sprite manifest entry \"" + name.substr(0, 80) + "\" is damaged; the picture's own size is used: " + *path);
      continue;
    }
    c.manifest[name] = m;
  }
}

}  // namespace

Sprite::Sprite(std::string name, std::string file, int width, int height, Border border)
    : name_(std::move(name)), file_(std::move(file)), width_(width), height_(height), border_(border) {
  // One missing side is enough to decode the picture now and replace both sides with its real
  // size.
  if (width_ <= 0 || height_ <= 0) {
    SDL_Surface* s = Surface();
    width_ = s ? s->w : 64;
    height_ = s ? s->h : 64;
  }
}

Sprite::~Sprite() {
  // A decode that Surface() never collected still owns its pixels, so it is waited for and freed
  // here. Once collected, the future is no longer valid and the pixels are freed through surface_
  // instead.
  if (prefetched_.valid()) {
    if (SDL_Surface* s = prefetched_.get()) SDL_FreeSurface(s);
  }
  ReleaseTexture();
  if (surface_) SDL_FreeSurface(surface_);
}

void Sprite::ReleaseTexture() const {
  // A destroyed renderer took its textures with it.
  if (texture_ && detail::RendererAlive(textureSerial_)) SDL_DestroyTexture(texture_);
  texture_ = nullptr;
  textureSerial_ = 0;
}

std::shared_ptr<Sprite> Sprite::FromSurface(SDL_Surface* surface, Border border, std::string name) {
  if (!surface) return Placeholder(std::move(name));
  SDL_Surface* copy = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
  if (!copy) {
    LogError(std::string("Sprite::FromSurface: ") + SDL_GetError());
    return Placeholder(std::move(name), surface->w, surface->h);
  }
  std::shared_ptr<Sprite> s(new Sprite());
  s->name_ = std::move(name);
  s->width_ = copy->w;
  s->height_ = copy->h;
  s->border_ = border;
  s->surface_ = copy;
  // Keeps Surface() from trying to load a file, as this sprite has none.
  s->loadTried_ = true;
  return s;
}

std::shared_ptr<Sprite> Sprite::FromImage(const Image& image) {
  // The product is computed in size_t so that large sides do not overflow int; a buffer too short
  // for the size would be read past its end.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() < size_t(image.width) * size_t(image.height) * 4) {
    return Placeholder("capture");
  }
  // The view borrows the image's pixels without copying. FromSurface makes the copy, so the view
  // can be freed straight after and the image need not outlive the sprite.
  SDL_Surface* view = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(image.rgba.data()), image.width,
                                                         image.height, 32, image.width * 4, SDL_PIXELFORMAT_RGBA32);
  std::shared_ptr<Sprite> s = FromSurface(view, {}, "capture");
  if (view) SDL_FreeSurface(view);
  return s;
}

std::shared_ptr<Sprite> Sprite::Placeholder(std::string name, int width, int height) {
  std::shared_ptr<Sprite> s(new Sprite());
  s->name_ = std::move(name);
  s->width_ = width > 0 ? width : 64;
  s->height_ = height > 0 ? height : 64;
  s->placeholder_ = true;
  s->surface_ = MakeMagenta(s->width_, s->height_);
  s->loadTried_ = true;
  return s;
}

SDL_Surface* Sprite::Surface() const {
  if (!loadTried_) {
    // Set first, so a file is loaded at most once and a failure is not repeated on every call.
    loadTried_ = true;
    if (prefetched_.valid()) surface_ = prefetched_.get();
    // A failed decode ahead is tried again here, so that the reason is logged.
    if (!surface_) surface_ = ToRgba(IMG_Load(file_.c_str()));
    if (!surface_) {
      LogError("Sprite '" + name_ + "' cannot be loaded from " + file_ + ": " + IMG_GetError());
      surface_ = MakeMagenta(width_ > 0 ? width_ : 64, height_ > 0 ? height_ : 64);
      placeholder_ = true;
      border_ = {};
      opaque_ = -1;
    }
  }
  return surface_;
}

void Sprite::PrefetchAll(const std::vector<const Sprite*>& sprites) {
  struct Job {
    std::string file;
    std::promise<SDL_Surface*> done;
  };
  std::vector<std::shared_ptr<Job>> jobs;
  for (const Sprite* sprite : sprites) {
    // Because the future is stored at the first visit, a sprite listed twice gets only one job.
    if (!sprite || sprite->loadTried_ || sprite->prefetched_.valid() || sprite->file_.empty()) continue;
    auto job = std::make_shared<Job>();
    job->file = sprite->file_;
    sprite->prefetched_ = job->done.get_future();
    jobs.push_back(std::move(job));
  }
  if (jobs.empty()) return;
  IMG_Init(IMG_INIT_PNG);  // once on this thread, before the workers decode
  // The workers of earlier batches that have finished are let go; the rest are waited for at exit.
  static std::vector<std::future<void>> workers;
  // A future from std::async blocks in its destructor until its task ends. Keeping the running
  // ones in a static list lets this function return at once.
  workers.erase(std::remove_if(workers.begin(), workers.end(),
                               [](std::future<void>& w) { return w.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }),
                workers.end());
  const size_t count = std::min<size_t>(jobs.size(), 4);
  for (size_t w = 0; w < count; ++w) {
    std::vector<std::shared_ptr<Job>> share;
    // Jobs are dealt out in turn: with 10 jobs and 4 workers, the first takes 0, 4 and 8 and the
    // last takes 3 and 7.
    for (size_t i = w; i < jobs.size(); i += count) share.push_back(jobs[i]);
    workers.push_back(std::async(std::launch::async, [share = std::move(share)] {
      // The value is set even when decoding gave null, so whoever waits on the future wakes up.
      // Workers touch only the shared jobs, not the sprites.
      for (const auto& job : share) job->done.set_value(ToRgba(IMG_Load(job->file.c_str())));
    }));
  }
}

void Sprite::Prefetch() const {
  if (loadTried_ || prefetched_.valid() || file_.empty()) return;
  IMG_Init(IMG_INIT_PNG);  // once on this thread, before the worker decodes
  // The file name is captured by copy, so the worker does not read the sprite itself.
  prefetched_ = std::async(std::launch::async, [file = file_] { return ToRgba(IMG_Load(file.c_str())); });
}

// This gains time only when the manifest gives a size; without one, LoadSprite has already decoded
// the picture in the constructor and Prefetch returns at once.
void PrefetchSprite(const std::string& resourcePath) { LoadSprite(resourcePath)->Prefetch(); }

uint64_t Sprite::NextId() {
  static uint64_t next = 1;
  return next++;
}

bool Sprite::IsOpaque() const {
  if (opaque_ < 0) {
    // Must come before opaque_ is set, because a failed load resets opaque_ to -1.
    SDL_Surface* s = Surface();
    opaque_ = 1;
    for (int y = 0; s && y < s->h && opaque_; ++y) {
      const uint8_t* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
      for (int x = 0; x < s->w; ++x) {
        // RGBA32 is a byte order, so alpha is the fourth byte of each pixel on any machine. A
        // single 254 makes the sprite non-opaque.
        if (row[x * 4 + 3] != 255) {
          opaque_ = 0;
          break;
        }
      }
    }
  }
  return opaque_ == 1;
}

// The sprite owns the returned texture. Since it keeps just one, two renderers drawing it by turns
// would rebuild it at each switch. After a failure texture_ stays null, so the next call tries
// again.
SDL_Texture* Sprite::TextureFor(SDL_Renderer* renderer, uint64_t rendererSerial) const {
  if (texture_ && textureSerial_ == rendererSerial) return texture_;
  ReleaseTexture();
  SDL_Surface* s = Surface();
  if (!s || !renderer) return nullptr;
  texture_ = detail::CreateTexture(renderer, s);
  if (!texture_) {
    LogError("Sprite '" + name_ + "': no texture: " + SDL_GetError());
    return nullptr;
  }
  SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(texture_, SDL_ScaleModeLinear);
  textureSerial_ = rendererSerial;
  return texture_;
}

std::shared_ptr<Sprite> LoadSprite(const std::string& resourcePath) {
  SpriteCache& c = Cache();
  auto it = c.sprites.find(resourcePath);
  if (it != c.sprites.end()) return it->second;
  if (!c.manifestLoaded) LoadManifest(c);
  ManifestEntry m;
  if (auto e = c.manifest.find(resourcePath); e != c.manifest.end()) m = e->second;
  std::shared_ptr<Sprite> sprite;
  auto file = Res().ResolveFile(resourcePath, {".png"});
  if (file) {
    sprite = std::make_shared<Sprite>(resourcePath, *file, m.w, m.h, m.border);
  } else {
    // Cached like a real sprite, so the log line appears once per path.
    LogError("Sprite not found: " + resourcePath);
    // Uses the manifest size when there is one, so a missing picture still takes up its intended
    // space; otherwise it is 64 x 64.
    sprite = Sprite::Placeholder(resourcePath, m.w, m.h);
  }
  c.sprites.emplace(resourcePath, sprite);
  return sprite;
}

// Sprites still held elsewhere live on, but loading the same path again makes a new object with a
// new id. The manifest is then read afresh from the current roots.
void ClearSpriteCache() {
  SpriteCache& c = Cache();
  c.sprites.clear();
  c.manifest.clear();
  c.manifestLoaded = false;
}

}  // namespace eng
