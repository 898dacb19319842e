// Damage tracking of the software renderer: a frame that comes out as the last one is not drawn,
// and a frame redrawn only where it changed (from the kept static layers or not) has exactly the
// pixels of the same frame drawn whole.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/animator.h"
#include "engine/engine.h"
#include "engine/renderer.h"
#include "engine/sprite.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

using namespace eng;

namespace {

constexpr Color kClear{20, 26, 51, 255};

// An opaque tile with rounded, soft corners: its opaque part differs from row to row.
std::shared_ptr<Sprite> RoundTile(int w, int h, int radius) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4;
      const float dx = std::max({0.0f, float(radius - x), float(x - (w - 1 - radius))});
      const float dy = std::max({0.0f, float(radius - y), float(y - (h - 1 - radius))});
      const float out = std::sqrt(dx * dx + dy * dy) - float(radius);
      p[0] = uint8_t(40 + x * 200 / w), p[1] = uint8_t(200 - y * 150 / h), p[2] = uint8_t((x * y) % 256);
      p[3] = out <= -1 ? 255 : out >= 0 ? 0 : uint8_t(-out * 255);
    }
  }
  auto sprite = Sprite::FromSurface(s);
  SDL_FreeSurface(s);
  return sprite;
}

std::shared_ptr<Sprite> Gradient(int w, int h, uint8_t alpha) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4;
      p[0] = uint8_t(x * 255 / w), p[1] = uint8_t(y * 255 / h), p[2] = uint8_t((x + y) % 256);
      // A soft edge, so blending at the damage border would show.
      const bool edge = x < 3 || y < 3 || x >= w - 3 || y >= h - 3;
      p[3] = edge ? uint8_t(alpha / 3) : alpha;
    }
  }
  auto sprite = Sprite::FromSurface(s, SpriteBorder{4, 4, 4, 4});
  SDL_FreeSurface(s);
  return sprite;
}

int DifferentPixels(const eng::Image& a, const eng::Image& b) {
  if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size()) return -1;
  int n = 0;
  for (size_t i = 0; i < a.rgba.size(); i += 4) {
    if (a.rgba[i] != b.rgba[i] || a.rgba[i + 1] != b.rgba[i + 1] || a.rgba[i + 2] != b.rgba[i + 2]) ++n;
  }
  return n;
}

class DamageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::Reset();
    E().clearColor = kClear;
  }
  void TearDown() override {
    E().SetRenderer(nullptr);
    Engine::Shutdown();
  }
  Engine& E() { return Engine::Get(); }

  // `frames` frames at 30 Hz, each after `change(frame)`: what `tracked` holds after drawing
  // only where the frame changed equals what `whole` draws from scratch.
  void ExpectWholeFrames(Renderer& tracked, Renderer& whole, int frames, const std::function<void(int)>& change) {
    for (int f = 0; f < frames; ++f) {
      change(f);
      E().SetRenderer(&tracked);
      E().Frame(1.0f / 30.0f);
      eng::Image got = tracked.Capture();
      E().SetRenderer(&whole);
      whole.Invalidate();
      E().Render();
      eng::Image want = whole.Capture();
      ASSERT_EQ(DifferentPixels(got, want), 0) << "frame " << f;
    }
    E().SetRenderer(nullptr);
  }

  ui::Image* AddPicture(Node* parent, const std::string& name, std::shared_ptr<Sprite> sprite, Vec2 pos, Vec2 size) {
    auto* img = parent->Add<ui::Image>(name, std::move(sprite));
    img->position = pos;
    img->size = size;
    return img;
  }

  // A scene with the kinds of layers the game draws: an opaque background, translucent
  // nine-sliced panels, a clipped area with children cut by its edge, turned pictures, texts,
  // a partly filled bar and plain colour rectangles.
  void BuildScene() {
    Node* root = E().SceneRoot();
    AddPicture(root, "bg", Gradient(64, 64, 255), {0, 0}, {750, 1334});
    for (int i = 0; i < 12; ++i) {
      AddPicture(root, "tile" + std::to_string(i), Gradient(24, 24, 170),
                 {-300.0f + 55.0f * i, -400.0f + 61.3f * (i % 5)}, {90, 70});
    }
    clipArea = AddPicture(root, "clip", nullptr, {-80, 120}, {333, 277});
    clipArea->color = {40, 60, 90, 200};
    clipArea->clipChildren = true;
    inClip = AddPicture(clipArea, "inClip", Gradient(30, 30, 220), {150, 100}, {160, 140});
    AddPicture(clipArea, "inClip2", Gradient(30, 30, 255), {-120, -90}, {140, 150})->rotation = 20;
    spinner = AddPicture(root, "spinner", Gradient(32, 32, 200), {200, 420}, {120, 120});
    bar = AddPicture(root, "bar", Gradient(40, 10, 255), {0, -560}, {500, 60});
    bar->fillAmount = 0.4f;
    backdrop = AddPicture(root, "backdrop", nullptr, {0, 0}, {750, 1334});
    backdrop->color = {8, 10, 28, 120};
    glow = AddPicture(root, "glow", Gradient(48, 48, 200), {0, 130}, {340, 340});
    label = root->Add<ui::Text>("label", "TAP TO PLAY", 56);
    label->position = {0, -10};
    label->size = {600, 80};
    score = root->Add<ui::Text>("score", "0", 40);
    score->position = {-200, 600};
    score->size = {200, 60};
    // A large clipped area on top (a board) with a small pulse far from the others, and a band
    // turned by a quarter: separate damage boxes, one of them inside a clip larger than itself.
    board = AddPicture(root, "board", nullptr, {0, -150}, {700, 900});
    board->color = {30, 40, 70, 60};
    board->clipChildren = true;
    badge = AddPicture(board, "badge", Gradient(20, 20, 230), {250, -300}, {80, 80});
    band = AddPicture(board, "band", Gradient(40, 8, 200), {320, 200}, {400, 30});
    band->rotation = 90;
  }

  ui::Image *clipArea = nullptr, *inClip = nullptr, *spinner = nullptr, *bar = nullptr, *backdrop = nullptr,
            *glow = nullptr, *board = nullptr, *badge = nullptr, *band = nullptr;
  ui::Text *label = nullptr, *score = nullptr;
};

TEST_F(DamageTest, AFrameThatComesOutAsTheLastOneIsNotDrawnAgain) {
  auto r = Renderer::CreateOffscreen(300, 500);
  ASSERT_TRUE(r->TracksDamage());
  const Rect box{{10, 20}, {100, 80}};
  auto frame = [&](const Rect& rect, Color color) {
    r->BeginRecord(kClear);
    r->FillRect(rect, color);
    const bool changed = r->EndRecord();
    if (changed) {
      r->BeginFrame(kClear);
      r->FillRect(rect, color);
      r->EndFrame();
    }
    return changed;
  };
  EXPECT_TRUE(frame(box, {200, 0, 0, 255}));  // the first frame
  EXPECT_FALSE(frame(box, {200, 0, 0, 255}));
  EXPECT_TRUE(frame({{10.5f, 20}, {100, 80}}, {200, 0, 0, 255}));  // moved half a unit
  EXPECT_TRUE(frame({{10.5f, 20}, {100, 80}}, {200, 0, 0, 254}));  // one step of opacity
  EXPECT_FALSE(frame({{10.5f, 20}, {100, 80}}, {200, 0, 0, 254}));
  r->Invalidate();  // the target lost its pixels
  EXPECT_TRUE(frame({{10.5f, 20}, {100, 80}}, {200, 0, 0, 254}));
  // A frame drawn without a record leaves the tracking nothing to compare with.
  r->BeginFrame(kClear);
  r->EndFrame();
  EXPECT_TRUE(frame({{10.5f, 20}, {100, 80}}, {200, 0, 0, 254}));
}

// Frame after frame the tracked renderer draws only the damage (in separate boxes where changes
// lie apart), from the kept layers once a change has stayed on top; a second renderer draws every
// frame whole. Both must agree on every pixel, at sizes that letterbox and scale by uneven factors.
TEST_F(DamageTest, FramesRedrawnWhereTheyChangedMatchWholeFrames) {
  for (Vec2 px : {Vec2{451, 803}, Vec2{750, 1334}, Vec2{333, 720}}) {
    SCOPED_TRACE(testing::Message() << px.x << "x" << px.y);
    Engine::Reset();
    E().clearColor = kClear;
    BuildScene();
    auto tracked = Renderer::CreateOffscreen(int(px.x), int(px.y));
    auto whole = Renderer::CreateOffscreen(int(px.x), int(px.y));
    whole->SetCullCovered(false);
    for (int f = 0; f < 90; ++f) {
      const float t = float(f);
      // Phases: a pulse on top only (the static layers are kept), then changes deep down and
      // inside the clip as well, then a long stretch where nothing changes, then everything.
      const int phase = f / 20;
      glow->color.a = uint8_t(120 + 80 * std::sin(t * 0.4f));
      label->scale = {1.0f + 0.04f * std::sin(t * 0.3f), 1.0f + 0.04f * std::sin(t * 0.3f)};
      badge->color.a = uint8_t(150 + 70 * std::sin(t * 0.5f));
      band->color.a = uint8_t(140 + 60 * std::cos(t * 0.45f));
      // Now and then the badge jumps across: its old place must be drawn again.
      if (phase <= 1) badge->position.x = (f / 3) % 2 ? 250.0f : -250.0f;
      if (phase == 1 || phase == 3) {
        spinner->rotation = t * 7.3f;
        inClip->position = {150.0f - 4.7f * (t - 20), 100.0f + 2.1f * (t - 20)};
        bar->fillAmount = 0.4f + 0.01f * (t - 20);
        score->SetText(std::to_string(f * 37));
        E().SceneRoot()->Child(3 + f % 9)->position.x += 0.37f;
      }
      if (phase == 2) {
        glow->color.a = 160;
        label->scale = {1, 1};
        badge->color.a = 200;
        band->color.a = 200;
      }
      if (phase == 3) {
        clipArea->position.y += 1.3f;
        backdrop->color.a = uint8_t(120 + (f % 3));
        if (f % 7 == 0) E().clearColor.g = uint8_t(26 + f % 5);
        spinner->SetActive(f % 4 != 0);
      }
      E().SetRenderer(whole.get());
      whole->Invalidate();
      E().Render();
      eng::Image want = whole->Capture();
      E().SetRenderer(tracked.get());
      E().Render();
      eng::Image got = tracked->Capture();
      ASSERT_EQ(DifferentPixels(got, want), 0) << "frame " << f;
    }
    E().SetRenderer(nullptr);
  }
}

// Pieces of slow pulses are blended into a scaled target (a window, or a scaled offscreen surface)
// by the renderer itself. Frame after frame, in the window's pixel layout and in the offscreen
// one, at sizes that scale unevenly and letterbox, the tracked renderer must draw exactly what
// SDL draws for the same frames whole: pulses over translucent layers, cut by a clip, turned by a
// quarter, at full opacity at their peak and under a still layer that covers part of them.
TEST_F(DamageTest, PulsesBlendedByTheRendererMatchSdlsBlending) {
  for (uint32_t format : {uint32_t(SDL_PIXELFORMAT_RGB888), uint32_t(SDL_PIXELFORMAT_RGBA32)}) {
    for (Vec2 px : {Vec2{450, 800}, Vec2{451, 803}, Vec2{900, 1300}, Vec2{333, 720}}) {
      SCOPED_TRACE(testing::Message() << SDL_GetPixelFormatName(format) << " " << px.x << "x" << px.y);
      Engine::Reset();
      E().clearColor = kClear;
      Node* root = E().SceneRoot();
      AddPicture(root, "bg", Gradient(64, 64, 255), {0, 0}, {750, 1334});
      ui::Image* overlay = AddPicture(root, "overlay", nullptr, {0, 0}, {750, 1334});
      overlay->color = {8, 10, 28, 150};
      ui::Image* clip = AddPicture(root, "clip", nullptr, {100, -300}, {300, 200});
      clip->color = {40, 60, 90, 90};
      clip->clipChildren = true;
      Node* pulse = root->Add<Node>("pulse");
      pulse->FillParent();
      AddPicture(pulse, "glow", Gradient(48, 48, 200), {0, 130}, {340, 340});
      AddPicture(pulse, "band", Gradient(40, 8, 230), {-250, -100}, {300, 34})->rotation = 90;
      ui::Image* cut = AddPicture(clip, "cut", Gradient(30, 30, 255), {120, 60}, {180, 160});
      // The clip's pulse runs on its own animator, so the pulses also start apart.
      AnimationClip glow;
      glow.name = "Pulse";
      glow.length = 1.2f;
      glow.loop = true;
      glow.Track("glow", AnimProperty::Alpha, {{0, 0.5f}, {0.6f, 1}, {1.2f, 0.5f}})
          .Track("band", AnimProperty::Alpha, {{0, 0.25f}, {0.6f, 0.95f}, {1.2f, 0.25f}});
      pulse->EnsureAnimator()->AddState(glow);
      pulse->GetAnimator()->Play("Pulse");
      AnimationClip blink;
      blink.name = "Blink";
      blink.length = 0.9f;
      blink.loop = true;
      blink.Track("cut", AnimProperty::Alpha, {{0, 0.2f}, {0.45f, 0.8f}, {0.9f, 0.2f}});
      clip->EnsureAnimator()->AddState(blink);
      clip->GetAnimator()->Play("Blink");
      ASSERT_NE(cut, nullptr);
      // A still picture over part of the glow.
      AddPicture(root, "icon", Gradient(20, 20, 255), {0, 130}, {150, 150});

      auto tracked = Renderer::CreateOffscreen(int(px.x), int(px.y), format);
      auto whole = Renderer::CreateOffscreen(int(px.x), int(px.y), format);
      whole->SetCullCovered(false);
      ASSERT_TRUE(tracked && whole);
      whole->SetOwnFades(false);
      ExpectWholeFrames(*tracked, *whole, 45, [](int) {});
    }
  }
}

// The same in a real (hidden) window, whose renderer draws into the window's own surface and sends
// only the damaged pixels to the display: what it holds after each frame is the whole frame.
TEST_F(DamageTest, AWindowRedrawnWhereItChangedHoldsWholeFrames) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("damage", 0, 0, 450, 800, SDL_WINDOW_HIDDEN);
  if (!window) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    GTEST_SKIP() << "no window: " << SDL_GetError();
  }
  [&] {
    auto tracked = Renderer::CreateForWindow(window);
    ASSERT_TRUE(tracked);
    if (!tracked->TracksDamage()) GTEST_SKIP() << "the window renderer draws on a GPU";
    BuildScene();
    AnimationClip clip;
    clip.name = "Pulse";
    clip.length = 1.2f;
    clip.loop = true;
    clip.Track("glow", AnimProperty::Alpha, {{0, 0.5f}, {0.6f, 1}, {1.2f, 0.5f}});
    E().SceneRoot()->EnsureAnimator()->AddState(clip);
    E().SceneRoot()->GetAnimator()->Play("Pulse");
    const uint32_t format = SDL_GetWindowPixelFormat(window);
    auto whole = Renderer::CreateOffscreen(450, 800, format);
    ASSERT_TRUE(whole);
    whole->SetOwnFades(false);
    ExpectWholeFrames(*tracked, *whole, 40, [&](int f) {
      if (f >= 20) badge->position.x = (f / 3) % 2 ? 250.0f : -250.0f;  // a change deep down
    });
  }();
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Pixels of a call that an opaque picture drawn later replaces are left out on an offscreen
// target. Frame after frame, with pictures covered exactly, partly, from rows that differ (rounded
// corners), by scaled, tinted and clipped covers, and under pictures that do not cover (half
// transparent, turned, nine-sliced), the frames redrawn where they changed and the whole frames
// equal what drawing every pixel draws.
TEST_F(DamageTest, PicturesCoveredByOpaqueOnesComeOutAsDrawingEverything) {
  Node* root = E().SceneRoot();
  AddPicture(root, "bg", Gradient(64, 64, 255), {0, 0}, {750, 1334});
  auto tile = RoundTile(64, 64, 12);
  std::vector<ui::Image*> under, covers;
  for (int i = 0; i < 6; ++i) {
    const Vec2 at{-250.0f + 100.0f * i, -300.0f + 90.0f * (i % 3)};
    // A translucent shadow, a scaled glow and a text under each cover.
    under.push_back(AddPicture(root, "shadow" + std::to_string(i), tile, at + Vec2{0, -7}, {124, 124}));
    under.back()->color = {0, 0, 0, 110};
    under.push_back(AddPicture(root, "glow" + std::to_string(i), Gradient(48, 48, 200), at, {150, 130}));
    root->Add<ui::Text>("text" + std::to_string(i), std::to_string(1 << i), 40)->position = at;
    covers.push_back(AddPicture(root, "cover" + std::to_string(i), tile, at, {124, 124}));
  }
  covers[1]->size = {64, 64};                  // drawn 1:1
  covers[2]->color = {255, 180, 120, 255};     // tinted
  covers[3]->color = {255, 255, 255, 200};     // half transparent: covers nothing
  covers[4]->rotation = 25;                    // turned: covers nothing
  covers[5]->size = {150, 130};                // exactly over its glow
  ui::Image* clip = AddPicture(root, "clip", nullptr, {0, 250}, {300, 200});
  clip->clipChildren = true;
  ui::Image* underClip = AddPicture(clip, "underClip", Gradient(40, 40, 180), {0, 0}, {360, 240});
  ui::Image* clipped = AddPicture(clip, "clipped", tile, {120, 40}, {200, 180});  // cut by the clip
  AddPicture(root, "panel", Gradient(30, 30, 255), {0, -520}, {400, 120});       // nine-sliced
  // A band under a row of small covers with gaps between them: more runs than a row keeps.
  ui::Image* band = AddPicture(root, "band", Gradient(40, 8, 190), {0, 560}, {740, 50});
  for (int i = 0; i < 12; ++i) AddPicture(root, "stud" + std::to_string(i), tile, {-330.0f + 60.0f * i, 560}, {40, 40});
  auto tracked = Renderer::CreateOffscreen(750, 1334);
  auto whole = Renderer::CreateOffscreen(750, 1334);
  auto reference = Renderer::CreateOffscreen(750, 1334);
  whole->SetCullCovered(false);
  reference->SetCullCovered(false);
  long long culled = 0;
  for (int f = 0; f < 40; ++f) {
    const float t = float(f);
    for (size_t i = 0; i < covers.size(); ++i) {
      if (i == 5) continue;
      covers[i]->position.y += std::sin(t * 0.3f + float(i)) * 9.0f;
      covers[i]->position.x += (f % 6 < 3 ? 1.7f : -1.7f) * float(i % 2 ? 1 : -1);
    }
    under[4]->color.a = uint8_t(100 + f * 3);
    if (f % 5 == 0) under[7]->SetActive(f % 10 != 0);  // calls come and go
    clipped->position.x = 120.0f - 6.0f * t;
    underClip->position.y = 3.0f * std::sin(t * 0.5f);
    band->color.a = uint8_t(150 + f);
    covers[5]->SetActive(f < 30);
    E().SetRenderer(tracked.get());
    E().Render();
    tracked->EndFrame();
    culled += tracked->LastFrameStats().culled;
    eng::Image got = tracked->Capture();
    // The same frame drawn whole, with and without leaving covered pixels out.
    E().SetRenderer(reference.get());
    reference->Invalidate();
    E().Render();
    eng::Image want = reference->Capture();
    ASSERT_EQ(DifferentPixels(got, want), 0) << "frame " << f;
    E().SetRenderer(whole.get());
    whole->SetCullCovered(true);
    whole->Invalidate();
    E().Render();
    ASSERT_EQ(DifferentPixels(whole->Capture(), want), 0) << "frame " << f << ", drawn whole";
    whole->SetCullCovered(false);
  }
  E().SetRenderer(nullptr);
  EXPECT_GT(culled, 0);
}

// A dimming cover over the whole screen (under a popup or a pause screen) that comes and goes:
// the layers under it are kept when it comes, and the frame it leaves in starts from them, so it
// redraws only what changed under the cover meanwhile, not the whole screen. Under the cover
// pictures move and pulse, above it an opaque picture and a glow stand, it fades in over a few
// frames, and once it leaves with nothing changed at all; every frame equals the whole frame.
TEST_F(DamageTest, TheFrameACoverLeavesInStartsFromTheLayersUnderIt) {
  Node* root = E().SceneRoot();
  AddPicture(root, "bg", Gradient(64, 64, 255), {0, 0}, {750, 1334});
  auto tile = RoundTile(64, 64, 12);
  std::vector<ui::Image*> tiles;
  for (int i = 0; i < 16; ++i) {
    tiles.push_back(AddPicture(root, "tile" + std::to_string(i), i % 2 ? tile : Gradient(24, 24, 170),
                               {-300.0f + 120.0f * float(i % 6), -500.0f + 200.0f * float(i / 6)}, {110, 110}));
  }
  ui::Image* pulse = AddPicture(root, "pulse", Gradient(48, 48, 200), {0, 400}, {600, 120});
  ui::Image* cover = AddPicture(root, "cover", nullptr, {0, 0}, {750, 1334});
  cover->color = {8, 10, 28, 150};
  // Over the cover: an opaque picture (whose pixels would leave the layers under it out) and a glow.
  ui::Image* over = AddPicture(cover, "over", tile, {0, -100}, {300, 300});
  ui::Image* glow = AddPicture(cover, "glow", Gradient(48, 48, 200), {0, 150}, {340, 340});
  auto tracked = Renderer::CreateOffscreen(750, 1334);
  auto reference = Renderer::CreateOffscreen(750, 1334);
  reference->SetCullCovered(false);
  const long long screen = 750LL * 1334;
  int taken = 0, restored = 0;
  for (int f = 0; f < 60; ++f) {
    const float t = float(f);
    // The cover shows in frames 5-14 (fading in over the first three), 25-34 and 45-49.
    const bool shown = (f >= 5 && f < 15) || (f >= 25 && f < 35) || (f >= 45 && f < 50);
    cover->SetActive(shown);
    cover->color.a = uint8_t(f < 8 ? 50 * (f - 4) : 150);
    glow->color.a = uint8_t(120 + 80 * std::sin(t * 0.4f));
    over->position.x = 40.0f * std::sin(t * 0.2f);
    // Under the cover: a pulse until frame 40, a tile that moves in frames 10-13 and 28-31.
    if (f < 40) pulse->color.a = uint8_t(120 + 80 * std::sin(t * 0.5f));
    if ((f >= 10 && f < 14) || (f >= 28 && f < 32)) tiles[7]->position.y += 9.0f;
    E().SetRenderer(tracked.get());
    E().Render();
    tracked->EndFrame();
    const Renderer::FrameStats stats = tracked->LastFrameStats();
    eng::Image got = tracked->Capture();
    E().SetRenderer(reference.get());
    reference->Invalidate();
    E().Render();
    ASSERT_EQ(DifferentPixels(got, reference->Capture()), 0) << "frame " << f;
    taken += stats.underTaken ? 1 : 0;
    restored += stats.underRestored ? 1 : 0;
    if (f == 15 || f == 35 || f == 50) {
      // The cover has just gone: far less than the screen is drawn again.
      EXPECT_TRUE(stats.underRestored) << "frame " << f;
      EXPECT_FALSE(stats.whole) << "frame " << f;
      EXPECT_LT(stats.blended, screen / 4) << "frame " << f;
    }
    if (f == 50) {
      EXPECT_EQ(stats.calls, 0);  // nothing under the cover changed
    }
  }
  E().SetRenderer(nullptr);
  // Kept when the cover came (and again while it faded in, the layers under it changing), not in
  // every frame it stayed.
  EXPECT_GE(taken, 3);
  EXPECT_LE(taken, 8);
  EXPECT_EQ(restored, 3);
}

// A call that comes or goes among many others damages only its own box (the calls after it are
// the same as before, one place along), and two changes that cross, a long band each, damage the
// two bands rather than the box around both; the frames still equal whole ones.
TEST_F(DamageTest, DamageStaysWithTheCallsThatChanged) {
  Node* root = E().SceneRoot();
  AddPicture(root, "bg", Gradient(64, 64, 255), {0, 0}, {750, 1334});
  std::vector<ui::Image*> tiles;
  for (int i = 0; i < 30; ++i) {
    tiles.push_back(AddPicture(root, "tile" + std::to_string(i), Gradient(24, 24, 170),
                               {-300.0f + 120.0f * float(i % 6), -500.0f + 200.0f * float(i / 6)}, {90, 70}));
  }
  ui::Image* across = AddPicture(root, "across", nullptr, {0, 300}, {700, 60});
  ui::Image* down = AddPicture(root, "down", nullptr, {-200, 0}, {60, 1100});
  across->color = {200, 40, 40, 150};
  down->color = {40, 200, 40, 150};
  auto tracked = Renderer::CreateOffscreen(750, 1334);
  auto whole = Renderer::CreateOffscreen(750, 1334);
  whole->SetCullCovered(false);
  auto frame = [&](const char* what) {
    SCOPED_TRACE(what);
    E().SetRenderer(tracked.get());
    E().Render();
    tracked->EndFrame();
    E().SetRenderer(whole.get());
    whole->Invalidate();
    E().Render();
    EXPECT_EQ(DifferentPixels(tracked->Capture(), whole->Capture()), 0);
    E().SetRenderer(nullptr);
    return tracked->LastFrameStats();
  };
  frame("first");
  // A tile high up goes, then comes back: only its box (with a few units of margin) is drawn.
  const double tileArea = 100.0 * 80.0;
  for (bool active : {false, true}) {
    tiles[2]->SetActive(active);
    const Renderer::FrameStats s = frame(active ? "back" : "gone");
    EXPECT_TRUE(s.drawn && !s.whole);
    EXPECT_LE(double(s.damagePixels), tileArea);
  }
  // Both bands change colour: two long boxes, not the box around them.
  across->color.a = 120;
  down->color.a = 120;
  const Renderer::FrameStats s = frame("bands");
  EXPECT_FALSE(s.whole);
  EXPECT_LE(double(s.damagePixels), (710.0 * 70.0 + 70.0 * 1110.0) * 1.05);
}

// The window draws at a lower rate while only slow pulses change the screen: looping fades and
// scales of half a second or more. Anything else that changes, or a faster or moving loop, is not
// one.
TEST_F(DamageTest, OnlySlowPulsesChangingIsToldApartFromOtherChanges) {
  auto r = Renderer::CreateOffscreen(300, 534);
  E().SetRenderer(r.get());
  Node* root = E().SceneRoot();
  ui::Image* still = AddPicture(root, "still", nullptr, {-100, -200}, {120, 120});
  ui::Image* pulse = AddPicture(root, "pulse", nullptr, {0, 200}, {200, 200});
  ui::Image* inner = AddPicture(pulse, "inner", nullptr, {0, 0}, {100, 100});
  inner->color = {250, 200, 20, 255};
  struct Case {
    const char* name;
    float length;
    AnimProperty property;
    bool slow;
  } cases[] = {{"fade", 1.2f, AnimProperty::Alpha, true},
               {"breathe", 0.5f, AnimProperty::Scale, true},
               {"flicker", 0.2f, AnimProperty::Alpha, false},
               {"bob", 1.2f, AnimProperty::OffsetY, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnimationClip clip;
    clip.name = c.name;
    clip.length = c.length;
    clip.loop = true;
    const float high = c.property == AnimProperty::OffsetY ? 30.0f : 1.0f;
    const float low = c.property == AnimProperty::OffsetY ? 0.0f : 0.4f;
    clip.Track("inner", c.property, {{0, low}, {c.length / 2, high}, {c.length, low}});
    pulse->EnsureAnimator()->AddState(clip);
    pulse->GetAnimator()->Play(c.name);
    for (int i = 0; i < 5; ++i) E().Frame(1.0f / 60.0f);
    EXPECT_EQ(E().OnlyPulsesChanged(), c.slow);
    still->position.x += 3;  // something else moves as well
    E().Frame(1.0f / 60.0f);
    EXPECT_FALSE(E().OnlyPulsesChanged());
  }
  pulse->GetAnimator()->Stop();
  E().Frame(1.0f / 60.0f);
  E().Frame(1.0f / 60.0f);
  EXPECT_TRUE(E().OnlyPulsesChanged());  // nothing changes at all
}

}  // namespace
