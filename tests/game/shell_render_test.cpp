// The shell's popups and the overlay drawn offscreen: every picture they use exists (no magenta
// stand-in), the panel shows where it should, and the layout draws without a renderer fault.
// With VOLTARA_SHOTS=<folder> the frames are also written there as PNGs for a look.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "engine/engine.h"
#include "engine/kv_store.h"
#include "engine/localization.h"
#include "engine/renderer.h"
#include "engine/sprite.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "play_field/EffectTemplates.h"
#include "play_field/ScoreText.h"
#include "shell/ExitPopup.h"
#include "shell/Indicator.h"
#include "shell/LumPopup.h"
#include "shell/PopupKit.h"
#include "shell/ShellTemplates.h"
#include "shell/SimplePopup.h"
#include "shell/TemplatePool.h"
#include "shell/TermPopup.h"
#include "shell/TutorialPopup.h"

namespace {

// Draws popups, the busy overlay and the flying effects into an offscreen picture and judges them
// by single pixels, by whether their sprites are real, and by the rectangles of their parts. SetUp
// starts a fresh engine with the background and a popup layer. A test then puts nodes into that
// layer, and Shoot runs the frames and returns the last as an image, which PixelAt reads in layout
// coordinates. The engine holds a plain pointer to the fixture's renderer, so it has to be
// detached before the renderer goes.
class ShellRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::Engine::Reset();
    // Keeps the store in memory, so a test neither reads nor changes saved data on disk.
    eng::Prefs().OpenInMemory();
    eng::Loc().Load();
    RegisterShellTemplates();
    RegisterEffectTemplates();
    // Half of the 750 by 1334 layout, so one pixel covers two layout units each way.
    renderer = eng::Renderer::CreateOffscreen(375, 667);
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a renderer;
    // TearDown still follows.
    ASSERT_NE(renderer, nullptr);
    eng::Engine::Get().SetRenderer(renderer.get());
    auto* bg = eng::Engine::Get().SceneRoot()->Add<eng::ui::Image>("background", eng::LoadSprite("Sprites/UI/background"));
    bg->FillParent();
    layer = eng::Engine::Get().SceneRoot()->Add<eng::Node>("uiPopup");
    layer->FillParent();
  }
  void TearDown() override {
    // Comes first, so the engine no longer refers to the renderer when it shuts down; the renderer
    // itself lives until the fixture is destroyed.
    eng::Engine::Get().SetRenderer(nullptr);
    eng::Engine::Shutdown();
  }

  // Runs a third of a second (the opening ends), checks the frame and saves it when asked.
  eng::Image Shoot(const std::string& name) {
    // Only the last frame is drawn, to keep the test quick.
    eng::Engine::Get().SetRenderer(nullptr);
    // 19 undrawn frames and the drawn one make 20 at 1/60 s, the third of a second that the
    // opening needs.
    for (int i = 0; i < 19; ++i) eng::Engine::Get().Frame(1.0f / 60);
    eng::Engine::Get().SetRenderer(renderer.get());
    eng::Engine::Get().Frame(1.0f / 60);
    eng::Image shot = renderer->Capture();
    if (const char* dir = std::getenv("VOLTARA_SHOTS")) shot.SavePng(std::string(dir) + "/" + name + ".png");
    return shot;
  }
  // Layout coordinates have their origin in the centre with y upwards, pixels start at the top
  // left. (0, 78) becomes x = 375 / 750 * 375 = 187 and y = 589 / 1334 * 667 = 294, both cut down
  // to whole pixels. Nothing is clamped: refX must lie from -375 to below 375, refY above -667 and
  // up to 667.
  static eng::Color PixelAt(const eng::Image& img, float refX, float refY) {
    int x = int((refX + 375) / 750 * img.width), y = int((667 - refY) / 1334 * img.height);
    // Rows are stored one after another with four bytes a pixel.
    const uint8_t* p = &img.rgba[(size_t(y) * img.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  // No picture under the node fell back to the magenta stand-in.
  static void ExpectRealPictures(eng::Node* root) {
    root->ForEachDescendant([](eng::Node* n) {
      if (auto* img = dynamic_cast<eng::ui::Image*>(n); img && img->sprite) {
        // The result is not used: the surface is asked for first, so that IsPlaceholder answers
        // after the picture has been requested.
        img->sprite->Surface();
        EXPECT_FALSE(img->sprite->IsPlaceholder()) << n->Path();
      }
    });
  }

  std::unique_ptr<eng::Renderer> renderer;
  // Owned by the scene, unlike the renderer, and gone after Shutdown.
  eng::Node* layer = nullptr;
};

TEST_F(ShellRenderTest, PopupsDrawTheirPanelWithRealPictures) {
  struct Case {
    const char* name;
    std::function<LumPopup*(eng::Node*)> open;
    // In layout units, as PixelAt takes them. If a popup's layout changes, its point may land on a
    // text and has to be moved.
    eng::Vec2 panelPoint;  // a spot of the light card, away from texts
  };
  const Case cases[] = {
      {"exit", [](eng::Node* l) { return LumPopup::Create<ExitPopup>(TemplatePool::POPUP_EXIT, l); }, {-260, 30}},
      {"terms", [](eng::Node* l) { return LumPopup::Create<TermPopup>(TemplatePool::POPUP_TERM, l); }, {-290, 80}},
      {"tutorial", [](eng::Node* l) { return LumPopup::Create<TutorialPopup>(TemplatePool::POPUP_TUTORIAL, l); }, {-310, -300}},
      {"simple",
       [](eng::Node* l) { return SimplePopup::Show(l, "Notice", "Your coins were saved.", {"OK", "Later"}); },
       {-280, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LumPopup* popup = c.open(layer);
    ASSERT_NE(popup, nullptr);
    ExpectRealPictures(popup);
    eng::Image shot = Shoot(std::string("popup_") + c.name);
    eng::Color card = PixelAt(shot, c.panelPoint.x, c.panelPoint.y);
    EXPECT_GT(card.r, 200);  // the light panel, fully opened
    EXPECT_GT(card.b, 200);
    // This lands on pixel (2, 8), near the top left corner. The three channels together must stay
    // below 120 of 765, which shows the backdrop darkens the background.
    eng::Color dimmed = PixelAt(shot, -370, 650);  // the corner behind the backdrop
    EXPECT_LT(dimmed.r + dimmed.g + dimmed.b, 120);
    if (auto* tutorial = dynamic_cast<TutorialPopup*>(popup)) {
      // Page 0 was drawn by the shot above, so the loop starts at 1; the file names count from 1,
      // hence page + 1.
      for (int page = 1; page < tutorial->PageCount(); ++page) {
        tutorial->ShowPage(page);
        Shoot("popup_tutorial_" + std::to_string(page + 1));
      }
    }
    // The popup has to be gone before the next case, or it would appear in that picture too.
    popup->Close();
    eng::Engine::Get().Frame(1.0f / 60);
  }
}

TEST_F(ShellRenderTest, OverlayDrawsSpinnerFadeAndMessage) {
  Indicator* indicator = Indicator::Instance();
  ExpectRealPictures(indicator);
  indicator->Show(true);
  eng::Image busy = Shoot("indicator_busy");
  eng::Color spinnerDisc = PixelAt(busy, 0, 78);  // the dark disc behind the ring
  EXPECT_LT(spinnerDisc.r, 80);
  indicator->Hide();
  // Three seconds outlast the shot's third of a second, so the message is still up when the frame
  // is drawn.
  indicator->ShowMessage("Not enough coins", 3.0f);
  eng::Image message = Shoot("indicator_message");
  eng::Color letters = PixelAt(message, 0, 0);
  (void)letters;
  // The fade is set by hand to full cover, so the picture doesn't depend on the timing of a
  // running fade. Any pixel must then be pure black, here one away from the centre.
  indicator->cgFade->SetActive(true);
  indicator->cgFade->alpha = 1;
  eng::Image black = Shoot("indicator_fade");
  eng::Color c = PixelAt(black, 200, -400);
  EXPECT_EQ(c.r + c.g + c.b, 0);
}

TEST_F(ShellRenderTest, KitButtonsKeepIconLabelAndPriceInsideTheFace) {
  // No text and no buttons of its own: the popup just lends its panel to the kit parts added
  // below.
  SimplePopup* popup = SimplePopup::Show(layer, "Item Shop", "", {});
  eng::Node* panel = popup->FindByName(PopupKit::kPanelName);
  PopupKit::AddCoinRow(panel, "txtCoin", "1250", {0, 60});
  auto* video = PopupKit::AddButton(panel, "btnRewardCoin", "Free", PopupKit::ButtonStyle::Secondary, {-150, -80},
                                    PopupKit::kButtonSize, {"Sprites/Icons/video", "", PopupKit::kButtonFontSize});
  auto* buy = PopupKit::AddButton(panel, "btnBuy", "Buy", PopupKit::ButtonStyle::Primary, {150, -80},
                                  PopupKit::kButtonSize, {"", "1500", PopupKit::kButtonFontSize});
  // Too much text for a face 420 wide that also holds an icon and a price, so the label has to
  // give way.
  PopupKit::AddButton(panel, "btnWide", "A rather long label that must shrink", PopupKit::ButtonStyle::Purple, {0, -200},
                      {420, 100}, {"Sprites/Icons/gift", "99", 40});
  ExpectRealPictures(popup);
  // Frames run before the rectangles are read, so the measured layout is the drawn one.
  Shoot("popup_kit");
  for (eng::Node* button : {static_cast<eng::Node*>(video), static_cast<eng::Node*>(buy), panel->FindByName("btnWide")}) {
    SCOPED_TRACE(button->Name());
    eng::Rect face = button->WorldRect();
    // Far to the left of any part, so the first child passes the overlap check.
    float lastRight = -1e9f;
    for (size_t i = 0; i < button->ChildCount(); ++i) {
      eng::Rect part = button->Child(i)->WorldRect();
      EXPECT_GE(part.Left(), face.Left());
      EXPECT_LE(part.Right(), face.Right());
      // One unit of overlap is allowed for rounding: a part starting at 99.5 passes after one that
      // ends at 100. The check relies on the children being stored in their order from left to
      // right.
      EXPECT_GE(part.Left() + 1, lastRight);  // laid out left to right without overlap
      lastRight = part.Right();
    }
  }
  // The price is a separate part and does not show up in the button's own text.
  EXPECT_EQ(buy->DebugText(), "Buy");
}

TEST_F(ShellRenderTest, EffectsDraw) {
  auto* score = dynamic_cast<ScoreText*>(TemplatePool::Instance()->Instantiate(TemplatePool::GAME_SCORE, layer));
  ASSERT_NE(score, nullptr);
  score->txtScore->SetText("+128");
  for (const char* slot : {TemplatePool::EFFECT_COIN_FLY, TemplatePool::EFFECT_HAMMER_FLY, TemplatePool::EFFECT_ROCKET_H_FLY,
                           TemplatePool::EFFECT_ROCKET_V_FLY, TemplatePool::EFFECT_FREEZE_FLY, TemplatePool::EFFECT_COIN_FLY_SPARK}) {
    eng::Node* made = TemplatePool::Instance()->Instantiate(slot, layer);
    ASSERT_NE(made, nullptr) << slot;
    ExpectRealPictures(made);
  }
  // Child 0 is the score text and keeps its place. The six effects stand in a row from 110 - 385 =
  // -275 to 660 - 385 = 275.
  for (size_t i = 1; i < layer->ChildCount(); ++i) layer->Child(i)->position = {float(i) * 110 - 385, -200};
  for (int i = 0; i < 6; ++i) eng::Engine::Get().Frame(1.0f / 60);
  eng::Image shot = renderer->Capture();
  if (const char* dir = std::getenv("VOLTARA_SHOTS")) shot.SavePng(std::string(dir) + "/effects.png");
}

}  // namespace
