// The offscreen renderer: where reference coordinates land in pixels, sprites, nine-slices, fills,
// clipping, text, capture encoding, and sprite loading.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/font.h"
#include "engine/linear_stretch.h"
#include "engine/pixel_blend.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/resources.h"
#include "engine/sprite.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

constexpr Color kClear{10, 20, 30, 255};
constexpr Color kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};

Color At(const eng::Image& img, int x, int y) {
  const uint8_t* p = img.rgba.data() + (size_t(y) * img.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Where the renderer should put reference points, worked out from the letterboxing rule: the
// reference frame scaled to fit, centred, bars on the two other sides.
struct Frame {
  int w, h;
  float s;
  int ox, oy;
  Frame(int width, int height) : w(width), h(height) {
    s = std::min(w / kReferenceWidth, h / kReferenceHeight);
    ox = (w - int(std::floor(kReferenceWidth * s))) / 2;
    oy = (h - int(std::floor(kReferenceHeight * s))) / 2;
  }
  Color Sample(const eng::Image& img, Vec2 ref) const {
    return At(img, int(ox + (ref.x + 375) * s), int(oy + (667 - ref.y) * s));
  }
};

bool Near(Color a, Color b, int tol = 8) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

::testing::AssertionResult Is(Color got, Color want, int tol = 8) {
  if (Near(got, want, tol)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << int(got.r) << "," << int(got.g) << "," << int(got.b)
                                       << ") want (" << int(want.r) << "," << int(want.g) << "," << int(want.b) << ")";
}

// A surface of w x h whose pixels come from fn(x, y).
template <class F>
SDL_Surface* MakeSurface(int w, int h, F fn) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Color c = fn(x, y);
      uint8_t* p = static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4;
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
  }
  return s;
}

template <class F>
std::shared_ptr<Sprite> MakeSprite(int w, int h, F fn, SpriteBorder border = {}) {
  SDL_Surface* s = MakeSurface(w, h, fn);
  auto sprite = Sprite::FromSurface(s, border);
  SDL_FreeSurface(s);
  return sprite;
}

// Top-left red, top-right green, bottom-left blue, bottom-right white.
std::shared_ptr<Sprite> Quadrants() {
  return MakeSprite(20, 20, [](int x, int y) {
    if (y < 10) return x < 10 ? kRed : kGreen;
    return x < 10 ? kBlue : Color::White();
  });
}

TEST(Renderer, RectanglesLandWhereTheLetterboxedReferenceFramePutsThem) {
  struct Case {
    int w, h;
  } cases[] = {{750, 1334}, {400, 667} /* bars left and right */, {375, 900} /* bars above and below */};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    auto r = Renderer::CreateOffscreen(c.w, c.h);
    ASSERT_TRUE(r);
    Frame f(c.w, c.h);
    EXPECT_FLOAT_EQ(r->PixelsPerUnit(), f.s);
    r->BeginFrame(kClear);
    r->FillRect({{100, 200}, {200, 100}}, kRed);
    r->FillRect({{-375 + 30, 667 - 30}, {60, 60}}, kGreen);  // the top-left corner of the frame
    eng::Image img = r->Capture();
    ASSERT_EQ(img.width, c.w);
    ASSERT_EQ(img.height, c.h);
    float in = 8 / f.s;  // a few pixels inside/outside the edges
    for (Vec2 p : {Vec2{100, 200}, Vec2{0 + in, 250 - in}, Vec2{200 - in, 150 + in}}) EXPECT_TRUE(Is(f.Sample(img, p), kRed));
    for (Vec2 p : {Vec2{0 - in, 200}, Vec2{200 + in, 200}, Vec2{100, 250 + in}, Vec2{100, 150 - in}}) {
      EXPECT_TRUE(Is(f.Sample(img, p), kClear));
    }
    EXPECT_TRUE(Is(f.Sample(img, {-375 + in, 667 - in}), kGreen));
    EXPECT_TRUE(Is(f.Sample(img, {-375 + 60 + in, 667 - in}), kClear));
    if (f.ox > 2) {
      EXPECT_TRUE(Is(At(img, 1, c.h / 2), Color::Black()));
    }
    if (f.oy > 2) {
      EXPECT_TRUE(Is(At(img, c.w / 2, 1), Color::Black()));
    }
  }
}

TEST(Renderer, WindowRendererLetterboxesAndCapturesTheWholeWindow) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("render test", 0, 0, 500, 667, SDL_WINDOW_HIDDEN);
  if (!window) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    GTEST_SKIP() << SDL_GetError();
  }
  {
    auto r = Renderer::CreateForWindow(window);
    ASSERT_TRUE(r);
    Frame f(r->PixelWidth(), r->PixelHeight());
    r->BeginFrame(kClear);
    r->FillRect({{0, 0}, {100, 100}}, kRed);
    eng::Image img = r->Capture();
    ASSERT_EQ(img.width, r->PixelWidth());
    EXPECT_TRUE(Is(f.Sample(img, {0, 0}), kRed));
    EXPECT_TRUE(Is(f.Sample(img, {200, 0}), kClear));
    EXPECT_TRUE(Is(At(img, 1, img.height / 2), Color::Black()));  // side bar
    // Capturing leaves the letterboxing in place for the next frame.
    r->FillRect({{0, 300}, {100, 100}}, kGreen);
    EXPECT_TRUE(Is(f.Sample(r->Capture(), {0, 300}), kGreen));
    r->EndFrame();
  }
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(Renderer, SpritesKeepOrientationTintAndRotateCounterClockwise) {
  auto r = Renderer::CreateOffscreen(375, 667);
  Frame f(375, 667);
  auto sprite = Quadrants();
  r->BeginFrame(kClear);
  r->DrawSprite(*sprite, {{-200, 0}, {200, 200}}, Color::White());
  r->DrawSprite(*sprite, {{200, 0}, {200, 200}}, Color{128, 128, 128, 255});
  r->DrawSprite(*sprite, {{0, -400}, {200, 200}}, Color::White(), 90);
  eng::Image img = r->Capture();
  EXPECT_TRUE(Is(f.Sample(img, {-250, 50}), kRed));
  EXPECT_TRUE(Is(f.Sample(img, {-150, 50}), kGreen));
  EXPECT_TRUE(Is(f.Sample(img, {-250, -50}), kBlue));
  EXPECT_TRUE(Is(f.Sample(img, {-150, -50}), Color::White()));
  EXPECT_TRUE(Is(f.Sample(img, {150, 50}), Color{128, 0, 0, 255}));
  // A quarter turn counter-clockwise takes the top-left quadrant to the bottom-left.
  EXPECT_TRUE(Is(f.Sample(img, {-50, -450}), kRed));
  EXPECT_TRUE(Is(f.Sample(img, {-50, -350}), kGreen));
  EXPECT_TRUE(Is(f.Sample(img, {50, -350}), Color::White()));
}

// Quarter turns, scaled, of a box that is not square: the box turns about its centre and the
// picture with it; other angles still draw.
TEST(Renderer, QuarterTurnsTurnTheBoxAndThePicture) {
  struct Case {
    float rotation;
    Vec2 red, green, white;  // samples, as offsets from the centre
  };
  // The picture is 200 wide and 100 tall; counter-clockwise rotations in degrees.
  const Case cases[] = {
      {0, {-50, 25}, {50, 25}, {50, -25}},
      {90, {-25, -50}, {-25, 50}, {25, 50}},
      {180, {50, -25}, {-50, -25}, {-50, 25}},
      {-90, {25, 50}, {25, -50}, {-25, -50}},
      {450, {-25, -50}, {-25, 50}, {25, 50}},
  };
  auto sprite = Quadrants();
  auto r = Renderer::CreateOffscreen(750, 1334);
  Frame f(750, 1334);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    r->BeginFrame(kClear);
    const Vec2 centre{100, -200};
    r->DrawSprite(*sprite, {centre, {200, 100}}, Color::White(), c.rotation);
    eng::Image img = r->Capture();
    EXPECT_TRUE(Is(f.Sample(img, centre + c.red), kRed));
    EXPECT_TRUE(Is(f.Sample(img, centre + c.green), kGreen));
    EXPECT_TRUE(Is(f.Sample(img, centre + c.white), Color::White()));
    // Turned a quarter, the box is 100 wide and 200 tall.
    const bool upright = std::fmod(std::abs(c.rotation), 180.0f) != 0;
    const Vec2 alongLong = upright ? Vec2{0, 90} : Vec2{90, 0}, acrossShort = upright ? Vec2{60, 0} : Vec2{0, 60};
    EXPECT_FALSE(Near(f.Sample(img, centre + alongLong), kClear));
    EXPECT_TRUE(Is(f.Sample(img, centre + acrossShort), kClear));
  }
  // An angle off the quarters still covers the centre.
  r->BeginFrame(kClear);
  r->DrawSprite(*sprite, {{0, 0}, {200, 200}}, Color::White(), 30);
  EXPECT_FALSE(Near(f.Sample(r->Capture(), {0, 0}), kClear));
}

// Opacity and tint change from frame to frame (fades): each frame blends with its own values,
// never with those of an earlier frame.
TEST(Renderer, TranslucentTintedSpritesBlendWithTheirCurrentOpacity) {
  auto white = MakeSprite(16, 16, [](int, int) { return Color::White(); });
  auto r = Renderer::CreateOffscreen(750, 1334);
  Frame f(750, 1334);
  const Color back{0, 0, 200, 255};
  struct Case {
    Color tint;
    float size;  // drawn larger than the picture, and at its own size
  };
  const Case cases[] = {
      {{255, 255, 255, 255}, 100}, {{255, 255, 255, 128}, 100}, {{255, 0, 0, 200}, 100},
      {{255, 0, 0, 60}, 100},      {{0, 255, 0, 128}, 16},      {{0, 255, 0, 1}, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.tint.r) << "," << int(c.tint.g) << "," << int(c.tint.b) << ","
                                      << int(c.tint.a) << " at " << c.size);
    r->BeginFrame(back);
    r->DrawSprite(*white, {{0, 0}, {c.size, c.size}}, c.tint);
    const float a = c.tint.a / 255.0f;
    auto mix = [a](int over, int under) { return uint8_t(std::lround(over * a + under * (1 - a))); };
    const Color want{mix(c.tint.r, back.r), mix(c.tint.g, back.g), mix(c.tint.b, back.b), 255};
    EXPECT_TRUE(Is(f.Sample(r->Capture(), {0, 0}), want, 4));
  }
}

// Pieces partly outside the screen or the clip keep their visible part.
TEST(Renderer, SpritesCutByTheEdgeOrAClipKeepTheirVisiblePart) {
  auto sprite = Quadrants();
  auto r = Renderer::CreateOffscreen(750, 1334);
  Frame f(750, 1334);
  r->BeginFrame(kClear);
  r->DrawSprite(*sprite, {{-375, 600}, {200, 200}}, Color{255, 255, 255, 200});  // half off the left edge
  r->PushClip({{0, 0}, {100, 100}});
  r->DrawSprite(*sprite, {{100, 0}, {300, 300}}, Color::White());  // only its left middle shows
  r->PushClip({{300, -300}, {10, 10}});
  r->DrawSprite(*sprite, {{-200, -300}, {300, 300}}, Color::White());  // entirely outside the clip
  r->PopClip();
  r->PopClip();
  eng::Image img = r->Capture();
  EXPECT_FALSE(Near(f.Sample(img, {-350, 650}), kClear));  // the green quadrant, blended
  EXPECT_TRUE(Is(f.Sample(img, {-30, 30}), kRed));
  EXPECT_TRUE(Is(f.Sample(img, {-30, -30}), kBlue));
  EXPECT_TRUE(Is(f.Sample(img, {60, 0}), kClear));
  EXPECT_TRUE(Is(f.Sample(img, {-200, -300}), kClear));
}

TEST(Renderer, NineSliceKeepsCornersWhileTheMiddleStretches) {
  // Corners red, edges green, middle blue, 10-pixel borders.
  auto panel = MakeSprite(30, 30, [](int x, int y) {
    int edges = (x < 10 || x >= 20) + (y < 10 || y >= 20);
    return edges == 2 ? kRed : edges == 1 ? kGreen : kBlue;
  }, SpriteBorder{10, 10, 10, 10});
  auto r = Renderer::CreateOffscreen(750, 1334);
  Frame f(750, 1334);
  r->BeginFrame(kClear);
  r->DrawSprite(*panel, {{0, 300}, {300, 150}}, Color::White(), 0, true);
  r->DrawSprite(*panel, {{0, -300}, {300, 150}}, Color::White(), 0, false);
  r->DrawSprite(*panel, {{300, 0}, {10, 10}}, Color::White(), 0, true);  // smaller than its borders
  eng::Image img = r->Capture();
  // Sliced: 10-unit corners at all four ends, stretched edges, stretched middle.
  const float L = -150, R = 150, T = 375, B = 225;
  EXPECT_TRUE(Is(f.Sample(img, {L + 4, T - 4}), kRed));
  EXPECT_TRUE(Is(f.Sample(img, {R - 4, B + 4}), kRed));
  EXPECT_TRUE(Is(f.Sample(img, {L + 4, B + 4}), kRed));
  EXPECT_TRUE(Is(f.Sample(img, {0, T - 4}), kGreen));
  EXPECT_TRUE(Is(f.Sample(img, {L + 4, 300}), kGreen));
  EXPECT_TRUE(Is(f.Sample(img, {L + 30, T - 30}), kBlue));
  EXPECT_TRUE(Is(f.Sample(img, {0, 300}), kBlue));
  // Stretched whole, the corner grows to a third of each side.
  EXPECT_TRUE(Is(f.Sample(img, {L + 30, -300 + 75 - 15}), kRed));
  // The tiny one still shows its corners (shrunk together), not the middle.
  EXPECT_TRUE(Is(f.Sample(img, {296, 4}), kRed));
}

TEST(Renderer, FillDrawsOnlyTheFilledPart) {
  auto white = MakeSprite(10, 10, [](int, int) { return Color::White(); }, SpriteBorder{3, 3, 3, 3});
  auto r = Renderer::CreateOffscreen(750, 1334);
  Frame f(750, 1334);
  r->BeginFrame(kClear);
  r->DrawSprite(*white, {{0, 300}, {400, 100}}, Color::White(), 0, true, 0.25f);         // from the left
  r->DrawSprite(*white, {{0, -300}, {100, 400}}, Color::White(), 0, false, 0.5f, true);  // from the bottom
  eng::Image img = r->Capture();
  EXPECT_TRUE(Is(f.Sample(img, {-200 + 80, 300}), Color::White()));
  EXPECT_TRUE(Is(f.Sample(img, {-200 + 120, 300}), kClear));
  EXPECT_TRUE(Is(f.Sample(img, {0, -300 - 100}), Color::White()));
  EXPECT_TRUE(Is(f.Sample(img, {0, -300 + 100}), kClear));
}

TEST(Renderer, ClipsNestByIntersectionAndPopBack) {
  auto r = Renderer::CreateOffscreen(375, 667);
  Frame f(375, 667);
  r->BeginFrame(kClear);
  Rect screen{{0, 0}, {750, 1334}};
  r->PushClip({{-100, 0}, {400, 400}});  // x -300..100, y -200..200
  r->PushClip({{100, 0}, {400, 200}});   // x -100..300, y -100..100 -> both: x -100..100, y -100..100
  r->FillRect(screen, kGreen);
  r->PushClip({{300, 500}, {50, 50}});  // outside both: nothing is drawn
  r->FillRect(screen, kRed);
  r->PopClip();
  r->PopClip();
  r->FillRect({{-200, 150}, {300, 300}}, kBlue);  // x -350..-50: cut at -300 by the outer clip
  r->PopClip();
  r->FillRect({{300, 600}, {40, 40}}, kBlue);  // no clip any more
  eng::Image img = r->Capture();
  EXPECT_TRUE(Is(f.Sample(img, {0, 0}), kGreen));
  EXPECT_TRUE(Is(f.Sample(img, {90, 90}), kGreen));
  EXPECT_TRUE(Is(f.Sample(img, {120, 0}), kClear));
  EXPECT_TRUE(Is(f.Sample(img, {0, 120}), kClear));
  EXPECT_TRUE(Is(f.Sample(img, {-280, 150}), kBlue));
  EXPECT_TRUE(Is(f.Sample(img, {-320, 150}), kClear));
  EXPECT_TRUE(Is(f.Sample(img, {-200, 220}), kClear));
  EXPECT_TRUE(Is(f.Sample(img, {300, 600}), kBlue));
  EXPECT_TRUE(Is(f.Sample(img, {300, 500}), kClear));
}

// The bounding box (in pixels) of pixels brighter than the background.
struct Box {
  int l = 1 << 30, t = 1 << 30, r = -1, b = -1, lit = 0;
};
Box LitBox(const eng::Image& img) {
  Box box;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      if (At(img, x, y).r > 128) {
        box.l = std::min(box.l, x), box.r = std::max(box.r, x);
        box.t = std::min(box.t, y), box.b = std::max(box.b, y);
        ++box.lit;
      }
    }
  }
  return box;
}

// Counting numbers and pictures drawn at ever new sizes fill the caches of rendered texts and
// scaled pieces; they stay within their bounds (2 and 8 MiB for this small target), and what was
// dropped comes back with the same pixels when it is drawn again.
TEST(Renderer, TextAndPieceCachesStayBoundedAndRedrawTheSame) {
  Font* font = GetFont(FontFace::Bold, 48);
  ASSERT_NE(font, nullptr);
  auto sprite = MakeSprite(64, 64, [](int x, int y) {
    return Color{uint8_t(x * 4), uint8_t(y * 4), 90, uint8_t(120 + x)};
  });
  ASSERT_NE(sprite, nullptr);
  auto r = Renderer::CreateOffscreen(300, 534);
  auto draw = [&](int i) {
    r->BeginFrame(kClear);
    r->DrawTextRun(*font, std::to_string(100000 + i * 7), {-300, 500}, Color::White());
    const float side = 300.0f + float(i % 400);
    r->DrawSprite(*sprite, {{0, -200}, {side, side}}, Color::White(), 0, false);
    r->EndFrame();
    return r->Capture();
  };
  const eng::Image first = draw(0);
  size_t textPeak = 0, piecePeak = 0;
  for (int i = 1; i < 1500; ++i) {
    draw(i);
    textPeak = std::max(textPeak, r->CachedTextBytes());
    piecePeak = std::max(piecePeak, r->CachedPieceBytes());
  }
  EXPECT_GT(textPeak, size_t(1) << 20);  // the bounds were reached
  EXPECT_LE(textPeak, (size_t(2) << 20) + 64 * 1024);
  EXPECT_GT(piecePeak, size_t(4) << 20);
  EXPECT_LE(piecePeak, size_t(8) << 20);
  const eng::Image again = draw(0);
  ASSERT_EQ(again.rgba.size(), first.rgba.size());
  EXPECT_TRUE(again.rgba == first.rgba);
}

TEST(Font, MeasuresAndDrawsTextInsideItsBoxAtEveryScale) {
  Font* font = GetFont(FontFace::Bold, 40);
  ASSERT_NE(font, nullptr);
  Vec2 word = font->Measure("Score");
  Vec2 longer = font->Measure("Score 1024");
  EXPECT_GT(word.x, 40);
  EXPECT_GT(longer.x, word.x + 40);
  EXPECT_NEAR(word.y, 40 * 1.16f, 8);
  EXPECT_EQ(GetFont(FontFace::Bold, 40), font);  // cached
  for (int w : {750, 375}) {
    SCOPED_TRACE(w);
    auto r = Renderer::CreateOffscreen(w, w * 1334 / 750);
    Frame f(r->PixelWidth(), r->PixelHeight());
    r->BeginFrame(Color::Black());
    r->DrawTextRun(*font, "Score 1024", {-100, 100}, Color::White());
    Box box = LitBox(r->Capture());
    ASSERT_GT(box.lit, 100);
    // Ink starts near the left of the run and stays inside its measured box.
    EXPECT_NEAR(box.l, f.ox + (-100 + 375) * f.s, 6 * f.s + 2);
    EXPECT_LE(box.r, f.ox + (-100 + 375 + longer.x) * f.s + 2);
    EXPECT_GE(box.t, f.oy + (667 - 100) * f.s - 1);
    EXPECT_LE(box.b, f.oy + (667 - 100 + longer.y) * f.s + 1);
  }
}

TEST(Font, RunsWithGlyphsTheLatinFaceLacksUseTheHangulFace) {
  struct Case {
    const char* text;
    FontFace face;
  } cases[] = {
      {"Score 1024", FontFace::Bold},
      {"Ärger ß", FontFace::Bold},
      {"점수", FontFace::Hangul},
      {"Level 7 단계", FontFace::Hangul},
  };
  Font* bold = GetFont(FontFace::Bold, 32);
  ASSERT_NE(bold, nullptr);
  for (const Case& c : cases) EXPECT_EQ(bold->ForText(c.text).Face(), c.face) << c.text;
  EXPECT_NE(FontFile(FontFace::Hangul).find("Nanum"), std::string::npos) << FontFile(FontFace::Hangul);
  EXPECT_FALSE(bold->Provides(U'점'));
  EXPECT_TRUE(GetFont(FontFace::Hangul, 32)->Provides(U'점'));

  auto r = Renderer::CreateOffscreen(375, 667);
  r->BeginFrame(Color::Black());
  r->DrawTextRun(*bold, "점수 100", {-200, 0}, Color::White());
  EXPECT_GT(LitBox(r->Capture()).lit, 50);
}

TEST(Font, DecodesUtf8AndReplacesBrokenBytes) {
  std::string s = "a\xC3\xA9\xEC\xA0\x90\xF0\x9F\x98\x80\xFF\xC3";
  std::vector<uint32_t> cps;
  for (size_t i = 0; i < s.size();) cps.push_back(NextCodepoint(s, i));
  EXPECT_EQ(cps, (std::vector<uint32_t>{'a', 0xE9, 0xC810, 0x1F600, 0xFFFD, 0xFFFD}));
}

TEST(Capture, EncodesJpegAndPngThatDecodeBack) {
  auto r = Renderer::CreateOffscreen(150, 267);
  r->BeginFrame(kClear);
  r->FillRect({{-187, 0}, {375, 1334}}, kRed);
  eng::Image img = r->Capture();
  std::vector<uint8_t> jpeg = img.EncodeJpeg(90);
  ASSERT_GT(jpeg.size(), 4u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
  EXPECT_EQ(jpeg.back(), 0xD9);
  SDL_Surface* back = IMG_Load_RW(SDL_RWFromConstMem(jpeg.data(), int(jpeg.size())), 1);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->w, 150);
  EXPECT_EQ(back->h, 267);
  SDL_FreeSurface(back);
  EXPECT_TRUE(eng::Image().EncodeJpeg().empty());

  std::string pattern = (fs::temp_directory_path() / "voltara_png_XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  std::string path = pattern + "/shot.png";
  ASSERT_TRUE(img.SavePng(path));
  SDL_Surface* loaded = IMG_Load(path.c_str());
  ASSERT_NE(loaded, nullptr);
  SDL_Surface* png = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  ASSERT_NE(png, nullptr);
  const uint8_t* p = static_cast<uint8_t*>(png->pixels) + 100 * png->pitch + 20 * 4;
  EXPECT_TRUE(Is({p[0], p[1], p[2], 255}, kRed, 0));
  SDL_FreeSurface(png);
  fs::remove_all(pattern);
}

TEST(Capture, BecomesASpriteThatDrawsTheSamePixels) {
  auto r = Renderer::CreateOffscreen(375, 667);
  Frame f(375, 667);
  r->BeginFrame(kClear);
  r->DrawSprite(*Quadrants(), {{0, 0}, {750, 1334}}, Color::White());
  auto shot = Sprite::FromImage(r->Capture());
  EXPECT_EQ(shot->Width(), 375);
  r->BeginFrame(Color::Black());
  r->DrawSprite(*shot, {{0, 0}, {750, 1334}}, Color::White());
  eng::Image img = r->Capture();
  EXPECT_TRUE(Is(f.Sample(img, {-200, 300}), kRed));
  EXPECT_TRUE(Is(f.Sample(img, {200, -300}), Color::White()));
}

TEST(Sprite, TextureIsRemadeForANewRenderer) {
  auto sprite = Quadrants();
  for (int round = 0; round < 3; ++round) {
    auto r = Renderer::CreateOffscreen(375, 667);
    Frame f(375, 667);
    r->BeginFrame(kClear);
    r->DrawSprite(*sprite, {{0, 0}, {200, 200}}, Color::White());
    EXPECT_TRUE(Is(f.Sample(r->Capture(), {-50, 50}), kRed));
  }
}

class SpriteFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "voltara_sprites_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "Sprites/UI");
    SDL_Surface* s = MakeSurface(40, 20, [](int, int) { return kGreen; });
    IMG_SavePNG(s, (root_ / "Sprites/UI/panel.png").c_str());
    SDL_FreeSurface(s);
    std::ofstream(root_ / "Sprites/sprites.json")
        << R"({"Sprites/UI/panel": {"w": 40, "h": 20, "border": [4, 5, 6, 7]}, "Sprites/UI/gone": {"w": 30, "h": 10, "border": [0,0,0,0]}})";
    Res().SetRoots({root_.string()});
    ClearSpriteCache();
    logsink::TakeRecent();
  }
  void TearDown() override {
    ClearSpriteCache();
    Res().ResetRoots();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path root_;
};

TEST_F(SpriteFiles, ManifestGivesSizeAndBorder) {
  auto panel = LoadSprite("Sprites/UI/panel");
  ASSERT_TRUE(panel);
  EXPECT_FALSE(panel->IsPlaceholder());
  EXPECT_EQ(panel->Width(), 40);
  EXPECT_EQ(panel->Height(), 20);
  const SpriteBorder& b = panel->GetBorder();
  EXPECT_EQ((std::vector<int>{b.left, b.bottom, b.right, b.top}), (std::vector<int>{4, 5, 6, 7}));
  EXPECT_EQ(LoadSprite("Sprites/UI/panel"), panel);
  ASSERT_NE(panel->Surface(), nullptr);
  EXPECT_EQ(panel->Surface()->w, 40);
}

// Pictures decoded ahead by the shared workers are the pictures a first use decodes; a file that
// turns out unreadable still becomes the placeholder, logged once, when it is first used.
TEST_F(SpriteFiles, PicturesDecodedAheadTogetherMatchTheFiles) {
  std::ofstream(root_ / "Sprites/UI/broken.png") << "not a picture";
  auto panel = LoadSprite("Sprites/UI/panel");
  auto broken = LoadSprite("Sprites/UI/broken");
  std::vector<const Sprite*> batch{panel.get(), broken.get(), panel.get(), nullptr};
  Sprite::PrefetchAll(batch);
  Sprite::PrefetchAll(batch);  // already on the way: nothing more
  ASSERT_NE(panel->Surface(), nullptr);
  EXPECT_EQ(panel->Surface()->w, 40);
  EXPECT_EQ(panel->Surface()->format->format, static_cast<uint32_t>(SDL_PIXELFORMAT_RGBA32));
  const uint8_t* p = static_cast<uint8_t*>(panel->Surface()->pixels);
  EXPECT_TRUE(Is({p[0], p[1], p[2], p[3]}, kGreen, 0));
  EXPECT_FALSE(panel->IsPlaceholder());
  ASSERT_NE(broken->Surface(), nullptr);
  EXPECT_TRUE(broken->IsPlaceholder());
  int lines = 0;
  for (const std::string& l : logsink::TakeRecent()) lines += l.find("Sprites/UI/broken") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

TEST_F(SpriteFiles, MissingPictureIsAMagentaPlaceholderLoggedOnce) {
  auto gone = LoadSprite("Sprites/UI/gone");
  ASSERT_TRUE(gone);
  EXPECT_TRUE(gone->IsPlaceholder());
  EXPECT_EQ(gone->Width(), 30);  // keeps the manifest's size for layout
  EXPECT_EQ(LoadSprite("Sprites/UI/gone"), gone);
  const uint8_t* p = static_cast<uint8_t*>(gone->Surface()->pixels);
  EXPECT_TRUE(Is({p[0], p[1], p[2], 255}, Color{255, 0, 255, 255}, 0));
  int lines = 0;
  for (const std::string& l : logsink::TakeRecent()) lines += l.find("Sprites/UI/gone") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

}  // namespace

// The renderer's own blending matches SDL's blitter bit for bit, on every alpha, faded or not, and
// on rows whose length is not a multiple of the four pixels blended at once.
TEST(PixelBlend, MatchesSdlsBlitterOnEveryAlpha) {
  std::mt19937 rng(11);
  for (int width : {1, 3, 4, 7, 13, 64, 257}) {
    SCOPED_TRACE(width);
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, width, 256, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, width, 256, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_TRUE(src && dst);
    for (int y = 0; y < 256; ++y) {
      auto* s = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(src->pixels) + y * src->pitch);
      auto* d = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(dst->pixels) + y * dst->pitch);
      for (int x = 0; x < width; ++x) {
        // Row y holds alpha y (every value once), with some fully clear and opaque pixels mixed in.
        const uint32_t alpha = x % 5 == 4 ? (x % 2 ? 255u : 0u) : uint32_t(y);
        s[x] = (rng() & 0xffffffu) | alpha << 24;
        d[x] = uint32_t(rng());
      }
    }
    // Whole opacity, and pictures faded as they are copied.
    for (int fade : {255, 254, 128, 37, 1, 0}) {
      SCOPED_TRACE(fade);
      SDL_Surface* target = SDL_ConvertSurface(dst, dst->format, 0);
      ASSERT_TRUE(target);
      std::vector<uint32_t> ours(size_t(width) * 256);
      for (int y = 0; y < 256; ++y) {
        const auto* s = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(src->pixels) + y * src->pitch);
        const auto* d = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(dst->pixels) + y * dst->pitch);
        std::copy(d, d + width, ours.begin() + std::ptrdiff_t(y) * width);
        if (fade == 255) {
          eng::BlendPixelsOver(s, ours.data() + size_t(y) * width, width);
        } else {
          eng::BlendPixelsOverFaded(s, ours.data() + size_t(y) * width, width, uint8_t(fade));
        }
      }
      SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
      SDL_SetSurfaceAlphaMod(src, uint8_t(fade));
      ASSERT_EQ(SDL_BlitSurface(src, nullptr, target, nullptr), 0);
      int wrong = 0;
      for (int y = 0; y < 256; ++y) {
        const auto* d = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(target->pixels) + y * target->pitch);
        for (int x = 0; x < width; ++x) wrong += d[x] != ours[size_t(y) * width + x];
      }
      EXPECT_EQ(wrong, 0);
      SDL_FreeSurface(target);
    }
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
  }
}

// Rows of any length, the last few pixels included, change only their own pixels, and a tint
// comes out as v * k / 255 rounded down in each channel.
TEST(PixelBlend, RowsOfEveryLengthTouchOnlyTheirPixels) {
  std::mt19937 rng(3);
  constexpr uint32_t kGuard = 0xA5C3E1F7u;
  const uint8_t k[4] = {255, 128, 7, 200};
  for (int n = 0; n <= 19; ++n) {
    SCOPED_TRACE(n);
    std::vector<uint32_t> src(size_t(n) + 16), row(size_t(n) + 16, kGuard);
    for (uint32_t& p : src) p = uint32_t(rng());
    for (int i = 0; i < n; ++i) row[size_t(8 + i)] = uint32_t(rng());
    const std::vector<uint32_t> before = row;
    for (int pass = 0; pass < 3; ++pass) {
      std::vector<uint32_t> got = before;
      if (pass == 0) eng::BlendPixelsOver(src.data() + 8, got.data() + 8, n);
      if (pass == 1) eng::BlendPixelsOverFaded(src.data() + 8, got.data() + 8, n, 99);
      if (pass == 2) eng::TintPixels(got.data() + 8, n, k);
      for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(got[size_t(i)], kGuard) << "pass " << pass;
        EXPECT_EQ(got[size_t(8 + n + i)], kGuard) << "pass " << pass;
      }
      if (pass != 2) continue;
      for (int i = 0; i < n; ++i) {
        uint32_t want = 0;
        for (int c = 0; c < 4; ++c) want |= (((before[size_t(8 + i)] >> (8 * c)) & 0xff) * k[c] / 255) << (8 * c);
        EXPECT_EQ(got[size_t(8 + i)], want) << "pixel " << i;
      }
    }
  }
}

// The renderer's own linear scaling comes out as SDL_SoftStretchLinear's, whether whole rows or
// parts of rows are asked for, when enlarging, shrinking, and from or to single pixels.
TEST(LinearStretch, MatchesSdlsStretchOnEverySize) {
  const LinearStretch::Rounding rounding = LinearStretch::SdlRounding();
  ASSERT_NE(rounding, LinearStretch::Rounding::Unknown);
  std::mt19937 rng(5);
  struct Case {
    int sw, sh, dw, dh;
  } cases[] = {{128, 128, 120, 121}, {128, 128, 306, 306}, {128, 512, 100, 780}, {40, 40, 614, 40},
               {48, 48, 604, 722},   {128, 128, 16, 17},   {1, 1, 9, 9},         {1, 7, 30, 2},
               {9, 1, 2, 30},        {64, 64, 1, 1},       {2, 2, 3, 3},         {300, 7, 299, 8}};
  LinearStretch stretch;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
    // The region sits inside a larger picture, so reads past its edges would show.
    SDL_Surface* from = SDL_CreateRGBSurfaceWithFormat(0, c.sw + 6, c.sh + 4, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Surface* to = SDL_CreateRGBSurfaceWithFormat(0, c.dw, c.dh, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_TRUE(from && to);
    for (int y = 0; y < from->h; ++y) {
      auto* p = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(from->pixels) + y * from->pitch);
      for (int x = 0; x < from->w; ++x) p[x] = uint32_t(rng());
    }
    SDL_Rect s{3, 2, c.sw, c.sh}, d{0, 0, c.dw, c.dh};
    ASSERT_EQ(SDL_SoftStretchLinear(from, &s, to, &d), 0);
    const uint8_t* region = static_cast<const uint8_t*>(from->pixels) + 2 * from->pitch + 3 * 4;
    stretch.Prepare(c.sw, c.sh, c.dw, c.dh, rounding);
    std::vector<uint32_t> row(size_t(c.dw));
    int wrong = 0;
    for (int y = 0; y < c.dh; ++y) {
      const auto* want = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(to->pixels) + y * to->pitch);
      // Whole rows, then a span that starts and ends inside the row.
      stretch.Row(region, from->pitch, y, 0, c.dw, row.data());
      for (int x = 0; x < c.dw; ++x) wrong += row[size_t(x)] != want[x];
      const int x0 = c.dw / 3, x1 = std::max(x0 + 1, c.dw - c.dw / 4);
      std::fill(row.begin(), row.end(), 0u);
      stretch.Row(region, from->pitch, y, x0, x1, row.data());
      for (int x = x0; x < x1; ++x) wrong += row[size_t(x - x0)] != want[x];
      // Tinted as it is scaled: the same as tinting the scaled row afterwards.
      const uint8_t tint[4] = {uint8_t(y * 37), 255, 0, uint8_t(200 - y % 200)};
      std::vector<uint32_t> tinted(want, want + c.dw);
      TintPixels(tinted.data(), c.dw, tint);
      stretch.Row(region, from->pitch, y, 0, c.dw, row.data(), tint);
      for (int x = 0; x < c.dw; ++x) wrong += row[size_t(x)] != tinted[size_t(x)];
    }
    EXPECT_EQ(wrong, 0);
    // Parts of rows of varying width within a column range given ahead (a round picture, one
    // drawn around a cover): source rows scaled across over the whole range serve all of them.
    stretch.Prepare(c.sw, c.sh, c.dw, c.dh, rounding);
    stretch.SetColumnRange(c.dw / 9, c.dw);
    for (int y = 0; y < c.dh; ++y) {
      const auto* want = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(to->pixels) + y * to->pitch);
      const int x0 = c.dw / 9 + (y % 5) * c.dw / 7, x1 = std::min(c.dw, std::max(x0 + 1, c.dw - (y % 3) * c.dw / 9));
      for (auto [l, r] : {std::pair{x0, x1}, std::pair{c.dw / 9, std::min(c.dw, c.dw / 9 + 1)}}) {
        std::fill(row.begin(), row.end(), 0u);
        stretch.Row(region, from->pitch, y, l, r, row.data());
        for (int x = l; x < r; ++x) wrong += row[size_t(x - l)] != want[x];
      }
    }
    EXPECT_EQ(wrong, 0) << "in parts within a column range";
    SDL_FreeSurface(from);
    SDL_FreeSurface(to);
  }
}

namespace {

// Pictures with soft and hard edges, fully clear and opaque pixels among translucent ones.
std::shared_ptr<Sprite> Speckled(int w, int h, SpriteBorder border = {}) {
  return MakeSprite(w, h, [w, h](int x, int y) {
    const uint8_t a = (x + 2 * y) % 11 == 0 ? 0 : (x * 3 + y) % 7 == 0 ? 255 : uint8_t(40 + (x * 190) / w);
    return Color{uint8_t(x * 255 / w), uint8_t(y * 255 / h), uint8_t((x * y) % 256), a};
  }, border);
}

}  // namespace

// A piece at a size, tint or opacity not cached yet is scaled, tinted and blended straight into an
// offscreen target, and cached only once it is drawn again in a later frame. Frame after frame,
// with pieces that grow, fade, pulse, stand still, are cut by clips, fills and the target's edges,
// it draws exactly what making and caching every piece first draws.
TEST(Renderer, PiecesScaledStraightIntoTheTargetMatchCachedPieces) {
  auto direct = Renderer::CreateOffscreen(750, 1334);
  auto cached = Renderer::CreateOffscreen(750, 1334);
  ASSERT_TRUE(direct && cached);
  cached->SetScaleWhileBlending(false);
  auto glow = Speckled(64, 48);
  auto panel = Speckled(30, 30, SpriteBorder{8, 6, 8, 6});
  auto opaque = MakeSprite(40, 40, [](int x, int y) { return Color{uint8_t(x * 6), 90, uint8_t(y * 6), 255}; });
  // A round glow: fully clear (in colour) around a disc, and two rows clear all along.
  auto round = MakeSprite(48, 40, [](int x, int y) {
    const float dx = float(x) - 23.5f, dy = float(y) - 19.5f, d = std::sqrt(dx * dx + dy * dy);
    const bool clear = d > 18.0f || y == 9 || y == 10;
    return Color{uint8_t(x * 5), uint8_t(250 - y * 6), 200, clear ? uint8_t(0) : uint8_t(255 - d * 12)};
  });
  auto frame = [&](Renderer& r, int f) {
    const float t = float(f);
    r.BeginFrame(kClear);
    r.FillRect({{0, 0}, {750, 1334}}, {30, 40, 70, 255});
    // Grows and moves across the top-left corner of the target, over its shadow (the same piece
    // in another tint).
    const Rect growing{{-330.0f + 6.1f * t, 600.0f - 3.3f * t}, {100 + 7.3f * t, 80 + 3.1f * t}};
    r.DrawSprite(*glow, {growing.center + Vec2{0, -6}, growing.size}, {0, 0, 0, 90}, 0, false);
    r.DrawSprite(*glow, growing, Color::White(), 0, false);
    // Fades in a colour, at a size that changes every third frame only.
    const float side = 150.0f + float(f / 3) * 11.0f;
    r.DrawSprite(*glow, {{120, 300}, {side, side * 0.8f}}, {255, 160, 40, uint8_t(25 + 5 * f)}, 0, false);
    // Stands still, tinted, the same in every frame.
    r.DrawSprite(*glow, {{-200, 100}, {130, 121}}, {0, 0, 0, 80}, 0, false);
    // Opaque, scaled and untinted; then a quarter turn (always made and cached).
    r.DrawSprite(*opaque, {{250, -100}, {90 + 2.0f * t, 70}}, Color::White(), 0, false);
    r.DrawSprite(*opaque, {{250, -250}, {90 + 2.0f * t, 50}}, {200, 255, 255, 200}, 90, false);
    // A nine-sliced panel growing and filling up, with and without its middle.
    r.DrawSprite(*panel, {{-150, -300}, {200 + 4.0f * t, 120 + 1.5f * t}}, {255, 255, 255, uint8_t(250 - 3 * f)}, 0, true,
                 std::min(1.0f, 0.3f + 0.02f * t), false, f % 2 == 0);
    r.DrawSprite(*panel, {{-150, -480}, {260, 90 + 2.5f * t}}, Color::White(), 0, true, std::min(1.0f, 0.2f + 0.03f * t),
                 true);
    // Cut by a clip, and pulsing (its opacity applied as it is blended).
    r.PushClip({{0, -640}, {400, 160}});
    r.DrawSprite(*glow, {{-120.0f + 5 * t, -600}, {260 - 2.0f * t, 300}}, {120, 255, 200, 255}, 0, false);
    r.PopClip();
    r.SetPulseTag(true);
    r.DrawSprite(*glow, {{200, 500}, {180 + t, 180 + t}}, {255, 255, 255, uint8_t(60 + 4 * f)}, 0, false);
    r.SetPulseTag(false);
    // Growing, tinted and fading over the others, cut by the target's left edge.
    r.DrawSprite(*round, {{-300, 200}, {130 + 6.0f * t, 110 + 5.0f * t}}, {255, 220, 180, uint8_t(255 - 4 * f)}, 0, false);
    r.DrawSprite(*round, {{-380, 250}, {60 + 2.5f * t, 50 + 9.0f * t}}, Color::White(), 0, false);
    // Past the bottom-right corner of the target.
    r.DrawSprite(*glow, {{360, -650}, {120 + 3 * t, 110}}, {90, 90, 255, 180}, 0, false);
    r.EndFrame();
    return r.Capture();
  };
  for (int f = 0; f < 40; ++f) {
    const eng::Image want = frame(*cached, f);
    const eng::Image got = frame(*direct, f);
    ASSERT_EQ(got.rgba.size(), want.rgba.size());
    ASSERT_TRUE(got.rgba == want.rgba) << "frame " << f;
  }
  // Pieces drawn in one frame only were never cached; the ones that stayed were.
  EXPECT_LT(direct->CachedPieceBytes(), cached->CachedPieceBytes() / 4);
  EXPECT_GT(direct->CachedPieceBytes(), 0u);
}

// Texts are drawn through a few faces of each font file that change size as needed rather than
// a face opened per size; at any size, in any order of sizes, they come out as from a face
// opened at that size.
TEST(Font, FacesSharedBetweenSizesDrawAsFreshlyOpenedOnes) {
  ASSERT_TRUE(GetFont(FontFace::Bold, 30));
  const int sizes[] = {30, 56, 17, 80, 30, 41, 56, 9, 120, 63, 30, 200, 56, 33, 80, 1, 17, 30};
  for (FontFace face : {FontFace::Bold, FontFace::Regular}) {
    SCOPED_TRACE(int(face));
    for (int size : sizes) {
      SCOPED_TRACE(size);
      Font* font = GetFont(face, size);
      ASSERT_NE(font, nullptr);
      TTF_Font* fresh = TTF_OpenFont(FontFile(face).c_str(), size);
      ASSERT_NE(fresh, nullptr);
      TTF_SetFontHinting(fresh, TTF_HINTING_LIGHT);
      EXPECT_EQ(font->Height(), float(TTF_FontHeight(fresh)));
      EXPECT_EQ(font->Ascent(), float(TTF_FontAscent(fresh)));
      int w = 0, h = 0;
      TTF_SizeUTF8(fresh, "Amazing! +128", &w, &h);
      EXPECT_EQ(font->Measure("Amazing! +128").x, float(w));
      SDL_Surface* want = TTF_RenderUTF8_Blended(fresh, "Amazing! +128", SDL_Color{250, 200, 40, 255});
      SDL_Surface* got = TTF_RenderUTF8_Blended(font->Ttf(), "Amazing! +128", SDL_Color{250, 200, 40, 255});
      ASSERT_TRUE(want && got);
      ASSERT_EQ(got->w, want->w);
      ASSERT_EQ(got->h, want->h);
      int wrong = 0;
      for (int y = 0; y < got->h; ++y) {
        wrong += std::memcmp(static_cast<uint8_t*>(got->pixels) + y * got->pitch,
                             static_cast<uint8_t*>(want->pixels) + y * want->pitch, size_t(got->w) * 4) != 0;
      }
      EXPECT_EQ(wrong, 0);
      SDL_FreeSurface(got);
      SDL_FreeSurface(want);
      TTF_CloseFont(fresh);
    }
  }
}
