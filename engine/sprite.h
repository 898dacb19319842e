#pragma once
// A picture: its size in pixels (one pixel is one reference unit), its nine-slice border, its
// pixels (loaded from a PNG on first use, never needing a renderer) and one texture made for the
// renderer that last drew it.
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "engine/math.h"

struct SDL_Surface;
struct SDL_Renderer;
struct SDL_Texture;

namespace eng {

struct Image;

// Nine-slice insets in pixels; all zero means the sprite is only ever stretched.
struct SpriteBorder {
  int left = 0, bottom = 0, right = 0, top = 0;
  bool Any() const { return left > 0 || bottom > 0 || right > 0 || top > 0; }
};

class Sprite {
 public:
  using Border = SpriteBorder;

  // A sprite whose pixels come from `file` when first needed; width/height as the manifest says
  // (0 reads them from the file now).
  Sprite(std::string name, std::string file, int width, int height, Border border);
  ~Sprite();
  Sprite(const Sprite&) = delete;
  Sprite& operator=(const Sprite&) = delete;

  // A copy of the surface's pixels (the caller keeps its surface).
  static std::shared_ptr<Sprite> FromSurface(SDL_Surface* surface, Border border = {}, std::string name = "surface");
  // A captured frame as a sprite (screen shots shown in popups).
  static std::shared_ptr<Sprite> FromImage(const Image& image);
  // The magenta stand-in for a picture that cannot be loaded.
  static std::shared_ptr<Sprite> Placeholder(std::string name, int width = 64, int height = 64);

  const std::string& Name() const { return name_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  Vec2 Size() const { return {float(width_), float(height_)}; }
  const Border& GetBorder() const { return border_; }
  bool IsPlaceholder() const { return placeholder_; }
  // Unique for the life of the program (caches key on it rather than on the address).
  uint64_t Id() const { return id_; }
  // Whether every pixel is fully opaque (drawn without blending when untinted).
  bool IsOpaque() const;

  // The pixels (RGBA32), loading them on first use; a file that fails to load turns into the
  // magenta placeholder (logged once). Never null.
  SDL_Surface* Surface() const;
  // Starts decoding the file on a worker thread, so that the first Surface() finds the pixels
  // ready (or waits for the rest of the decode). Nothing for pictures already loaded.
  void Prefetch() const;
  // The same for many pictures at once, shared among a few worker threads (a thread per small
  // picture would cost more to start than it saves).
  static void PrefetchAll(const std::vector<const Sprite*>& sprites);

  // Engine internal: the texture for this SDL renderer (identified by its serial), made on first
  // use and re-made when another renderer asks.
  SDL_Texture* TextureFor(SDL_Renderer* renderer, uint64_t rendererSerial) const;

 private:
  Sprite() = default;
  void ReleaseTexture() const;

  std::string name_;
  std::string file_;
  int width_ = 0, height_ = 0;
  mutable Border border_;  // cleared when the file turns out unreadable
  mutable bool placeholder_ = false;
  mutable SDL_Surface* surface_ = nullptr;
  mutable bool loadTried_ = false;
  mutable SDL_Texture* texture_ = nullptr;
  mutable uint64_t textureSerial_ = 0;
  mutable int opaque_ = -1;  // unknown until asked
  mutable std::future<SDL_Surface*> prefetched_;
  uint64_t id_ = NextId();
  static uint64_t NextId();
};

// The sprite at a resource path ("Sprites/UI/panel", PNG under the resource roots), cached, with
// its border from "Sprites/sprites.json". A missing picture logs once and yields a magenta
// placeholder, never null.
std::shared_ptr<Sprite> LoadSprite(const std::string& resourcePath);
// Starts decoding the sprite at a resource path ahead of its first use (a picture the first
// screen shows, while the window opens).
void PrefetchSprite(const std::string& resourcePath);
// Forgets cached sprites and the manifest (tests that change the resource roots).
void ClearSpriteCache();

namespace detail {
// Whether the renderer with this serial still exists (its textures are still valid).
bool RendererAlive(uint64_t serial);
// A texture of the surface's pixels in the layout the renderer draws fastest.
SDL_Texture* CreateTexture(SDL_Renderer* renderer, SDL_Surface* surface);
}  // namespace detail

}  // namespace eng
