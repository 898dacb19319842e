#pragma once
// Drawing on an SDL renderer. The same class draws into a window (hardware or software) and into
// an offscreen surface (the console and tests). Every coordinate given here is in reference units
// (750 x 1334, origin at the screen centre, y up); the renderer letterboxes that into its target.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/math.h"

struct SDL_Renderer;
struct SDL_Window;
struct SDL_Surface;
struct SDL_Texture;

namespace eng {

class Sprite;
class Font;

// A captured frame: RGBA pixels, top row first.
struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  bool SavePng(const std::string& path) const;
  std::vector<uint8_t> EncodeJpeg(int quality = 90) const;  // empty on failure
};

class Renderer {
 public:
  // What the last frame cost the renderer, for benchmarks and diagnostics: counted from the
  // record (or BeginFrame) to EndFrame. Pixels are target pixels.
  struct FrameStats {
    bool drawn = false;         // anything was drawn (false: the record found nothing changed)
    bool whole = false;         // drawn whole rather than only where it changed
    bool restored = false;      // started from the kept static layers
    bool snapshotTaken = false; // the static layers were kept in this frame
    bool underTaken = false;    // the layers under a cover of the whole screen were kept
    bool underRestored = false; // started from those layers (the cover has gone)
    int damageBoxes = 0;
    long long damagePixels = 0;  // area of the damage boxes (whole frames: the target)
    int calls = 0;               // drawing calls that drew (summed over the damage passes)
    long long culled = 0;        // pixels left out: opaque ones drawn later replace them, or they
                                 // come out fully clear
    long long copied = 0;        // pixels copied (opaque pictures, snapshots)
    long long blended = 0;       // pixels blended by the renderer itself
    long long faded = 0;         // ... of them at part opacity
    long long stretched = 0;     // pixels scaled straight into the target
    int sdlCalls = 0;            // fills and copies left to SDL
    int piecesMade = 0;          // pieces scaled and cached
    long long piecePixels = 0;
    int textsMade = 0;           // text runs rasterised
    long long textPixels = 0;
  };
  const FrameStats& LastFrameStats() const;

  // An offscreen renderer on a surface of width x height pixels (software rasteriser), in SDL's
  // RGBA32 layout unless another 32-bit `pixelFormat` is given (a window's, in tests).
  static std::unique_ptr<Renderer> CreateOffscreen(int width, int height, uint32_t pixelFormat = 0);
  // A renderer for a window (accelerated when available).
  static std::unique_ptr<Renderer> CreateForWindow(SDL_Window* window);
  ~Renderer();

  SDL_Renderer* Sdl() const { return renderer_; }
  int PixelWidth() const;
  int PixelHeight() const;

  void BeginFrame(Color clear);
  void EndFrame();  // presents in a window; nothing offscreen

  // Primitive drawing. `alpha` multiplies the colour's alpha.
  void FillRect(const Rect& rect, Color color, float rotation = 0);
  // A sprite stretched over rect (nine-sliced when the sprite has borders and `sliced` is set).
  // `fill` < 1 draws only that fraction (horizontal from the left, or vertical from the bottom).
  // Without `fillCenter` a nine-sliced sprite draws only its border (a frame or shadow whose middle
  // is covered anyway costs nothing there).
  void DrawSprite(const Sprite& sprite, const Rect& rect, Color tint, float rotation = 0,
                  bool sliced = true, float fill = 1.0f, bool fillVertical = false, bool fillCenter = true);
  // One line of text whose left end of the baseline box starts at `topLeft` (reference units).
  void DrawTextRun(Font& font, const std::string& utf8, Vec2 topLeft, Color color);
  // Clipping in reference units; nested clips intersect.
  void PushClip(const Rect& rect);
  void PopClip();

  // The current frame's pixels (after drawing, before EndFrame in a window).
  Image Capture() const;

  // Frame-to-frame damage tracking (software targets, whose pixels stay from frame to frame).
  // Between BeginRecord and EndRecord the drawing calls only note what they would draw.
  // EndRecord compares that with the frame drawn last: false when it would come out the same
  // (nothing needs drawing or presenting); otherwise the next BeginFrame redraws only the part
  // that changed, and the same calls must then be made again to draw it.
  bool TracksDamage() const;
  // A frame redrawn only where it changed may have its damage in separate boxes: after the calls
  // of the first box, while this answers true the same calls are made again for the next box.
  bool NextDamagePass();
  void BeginRecord(Color clear);
  bool EndRecord();
  // The target's pixels can no longer be trusted (resized, exposed): the next frame is drawn whole.
  void Invalidate();
  // Marks the drawing calls that follow as parts of a slow pulse (see Animator::PlaysSlowPulse).
  void SetPulseTag(bool pulse) { pulseTag_ = pulse; }
  // Whether the last EndRecord found nothing changed but calls marked as pulses.
  bool OnlyPulsesChanged() const { return onlyPulses_; }
  // Pieces of slow pulses, drawn at part opacity, are blended into a scaled software target (a
  // window) by the renderer itself, with SDL's arithmetic: SDL's own loop for them is its slowest.
  // Off, SDL draws them (tests compare the two).
  void SetOwnFades(bool on);

  // Bytes of pixels held by the caches of rendered texts and of pre-scaled pieces; each is bounded
  // by a few screens of the target's pixels.
  size_t CachedTextBytes() const;
  size_t CachedPieceBytes() const;
  // An offscreen target draws a scaled or tinted piece it has not cached straight into its pixels
  // the first time it is asked for, and caches it only when it is asked for again in a later frame
  // (on by default). Off, every such piece is made and cached first. Both give the same pixels.
  void SetScaleWhileBlending(bool on);
  // An offscreen target leaves out the pixels of a drawing call that an opaque picture drawn later
  // in the same frame replaces (on by default). Both give the same pixels.
  void SetCullCovered(bool on);
  // Converts between reference units and target pixels.
  float PixelsPerUnit() const;

 private:
  Renderer() = default;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Surface* surface_ = nullptr;  // offscreen target
  bool ownsWindowRenderer_ = false;
  std::vector<Rect> clips_;
  bool drawnSincePresent_ = false;
  bool pulseTag_ = false;
  bool onlyPulses_ = false;
  // Notes one drawing call covering the logical box (l, t, r, b); false when it need not draw.
  bool NoteOp(uint64_t hash, float l, float t, float r, float b);
  void NoteCover(size_t index, int l, int t, int r, int b);
  void ApplyClip();
  void StartDamagePass();
  void NoteShownPixels();
  // The surface drawn on (offscreen, or a software window's); null for an accelerated window.
  SDL_Surface* Target() const;
  static void CopyPixels(SDL_Surface* from, SDL_Surface* to);
  // Copies the target's pixels into `copy`, made anew when its size or format differs; false
  // when there is no target or no surface could be made.
  bool CopyTargetInto(SDL_Surface*& copy);
  void TakeSnapshot(size_t ops);
  void TakeUnderCover(size_t ops);
  friend class Sprite;
  friend class Font;
};

}  // namespace eng
