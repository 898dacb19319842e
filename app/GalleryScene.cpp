/*
 * Builds a single screen that shows the game's art and opens its popups, and registers it as the
 * "Gallery" scene. OnCreated lays everything out once, from the title at the top down through
 * block faces, icons, sound buttons and popup buttons, with fixed positions measured from the
 * centre. After that the scene reacts through button listeners and polls the back key in Update.
 * Popups opened from here are placed under the popups_ node, which the scene creates last.
 */
#include "app/GalleryScene.h"

#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/localization.h"
#include "engine/resources.h"
#include "engine/sprite.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "shell/ExitPopup.h"
#include "shell/Indicator.h"
#include "shell/LumPopup.h"
#include "shell/MusicManager.h"
#include "shell/SFXManager.h"
#include "shell/SimplePopup.h"
#include "shell/TermPopup.h"
#include "shell/TutorialPopup.h"

using eng::Color;
using eng::Node;
using eng::Vec2;
namespace ui = eng::ui;

namespace {

constexpr Color kHeading = Color::Hex(0xb8c4ff);

// The box height follows the text size, so a heading of size 28 gets a box 40 high.
ui::Text* Label(Node* parent, const std::string& name, const std::string& text, Vec2 pos, int size,
                Color color = Color::White()) {
  auto* t = parent->Add<ui::Text>(name, text, size);
  t->position = pos;
  t->size = {700, float(size) + 12};
  t->color = color;
  return t;
}

// `face` is a file name under Sprites/UI, and the label size is 24 until a caller turns on
// autoShrink.
ui::Button* SmallButton(Node* parent, const std::string& name, const std::string& text, Vec2 pos, Vec2 size,
                        const char* face) {
  auto* b = parent->Add<ui::Button>(name, eng::LoadSprite(std::string("Sprites/UI/") + face));
  b->position = pos;
  b->size = size;
  b->SetLabel(text, 24);
  return b;
}

class GalleryScene : public Node {
 public:
  GalleryScene() : Node("GalleryScene") {}

  void OnCreated() override {
    FillParent();
    auto* bg = Add<ui::Image>("background", eng::LoadSprite("Sprites/UI/background"));
    bg->FillParent();
    // The picture covers the whole screen and is decoration, so it is kept out of hit tests.
    bg->raycastTarget = false;
    Label(this, "txtTitle", eng::Loc().Get("Gallery_Title"), {0, 628}, 48);

    // Block faces 2 .. 2^19 and the dark face: a 5-wide grid.
    Label(this, "txtBlocks", eng::Loc().Get("Gallery_Blocks"), {0, 578}, 28, kHeading);
    const float cell = 104;
    for (int i = 0; i < 20; ++i) {
      // Index 7 lands in column 2 of row 1, the third face of the second row.
      int col = i % 5, row = i / 5;
      // The shift gives the face's number: i = 0 is 2 and i = 18 is 524288. The last index, 19,
      // has no number and takes the dark face.
      std::string path = i < 19 ? "Sprites/Blocks/block_" + std::to_string(1 << (i + 1)) : "Sprites/Blocks/block_black";
      auto* img = Add<ui::Image>(i < 19 ? "imgBlock" + std::to_string(1 << (i + 1)) : "imgBlockBlack", eng::LoadSprite(path));
      img->size = {98, 98};
      // Column 2 is the middle of five, so x runs from -208 to 208. Faces of 98 in cells of 104
      // leave a gap of 6.
      img->position = {(col - 2) * cell, 515 - row * cell};
      img->raycastTarget = false;
    }

    // Every icon: a 10-wide grid.
    Label(this, "txtIcons", eng::Loc().Get("Gallery_Icons"), {0, 128}, 28, kHeading);
    // Read from the folder, so a new icon shows up here without a change.
    std::vector<std::string> icons;
    for (const eng::ResourceEntry& entry : eng::Res().List("Sprites/Icons", ".png")) icons.push_back(entry.name);
    for (size_t i = 0; i < icons.size(); ++i) {
      int col = int(i % 10), row = int(i / 10);
      auto* img = Add<ui::Image>("img_" + icons[i], eng::LoadSprite("Sprites/Icons/" + icons[i]));
      img->size = {64, 64};
      img->preserveAspect = true;
      // Ten columns have their middle between 4 and 5, hence 4.5: x runs from -324 to 324.
      img->position = {(col - 4.5f) * 72, 82.0f - row * 72};
      img->raycastTarget = false;
    }

    // Sounds: one button per effect and per music track.
    Label(this, "txtSounds", eng::Loc().Get("Gallery_Sounds"), {0, -190}, 28, kHeading);
    // Every registered clip, effects first, then the music tracks.
    std::vector<std::string> effects, music;
    for (const auto& [clipName, clip] : SFXManager::Instance()->audioClips) effects.push_back(clipName);
    for (const auto& [clipName, clip] : MusicManager::Instance()->audioClips) music.push_back(clipName);
    const size_t soundCount = effects.size() + music.size();
    for (size_t i = 0; i < soundCount; ++i) {
      const bool isMusic = i >= effects.size();
      // Both lists share one running index. With 6 effects, i = 8 is the third music track,
      // music[2].
      const std::string clip = isMusic ? music[i - effects.size()] : effects[i];
      int col = int(i % 4), row = int(i / 4);
      std::string id;
      for (char c : clip) {
        // Spaces are left out of the node name but stay in the visible label, so a clip "a b" gets
        // the button "btnSoundab".
        if (c != ' ') id += c;
      }
      auto* b = SmallButton(this, "btnSound" + id, clip, {(col - 1.5f) * 178, -232.0f - row * 52}, {170, 46},
                            isMusic ? "button_purple" : "button_blue");
      b->label->autoShrink = true;
      b->label->size = {-18, -6};  // a margin inside the face
      // Captured by value, because `clip` and `isMusic` are gone when the button is tapped.
      b->AddListener([clip, isMusic] {
        if (isMusic) {
          MusicManager::Instance()->Play(clip);
        } else {
          SFXManager::Instance()->PlayEffect(clip, 0, true);
        }
      });
    }

    // Popups and the indicator.
    Label(this, "txtPopups", eng::Loc().Get("Gallery_Popups"), {0, -488}, 28, kHeading);
    // One popup button: its node name, the localization key of its label and what a tap does.
    struct Entry {
      const char* name;
      const char* term;
      std::function<void()> action;
    };
    // popups_ is still null at this point. The actions capture `this` and read the member when
    // tapped, after it has been set below; capturing its value here would keep the null.
    const std::vector<Entry> entries = {
        {"btnShowSimplePopup", "Gallery_Simple", [this] { ShowSimple(); }},
        {"btnShowExitPopup", "Gallery_Exit", [this] { LumPopup::Create<ExitPopup>(TemplatePool::POPUP_EXIT, popups_); }},
        {"btnShowTermPopup", "Gallery_Terms", [this] { LumPopup::Create<TermPopup>(TemplatePool::POPUP_TERM, popups_); }},
        {"btnShowTutorialPopup", "Gallery_Tutorial",
         [this] { LumPopup::Create<TutorialPopup>(TemplatePool::POPUP_TUTORIAL, popups_); }},
        {"btnShowSpinner", "Gallery_Spinner", [this] { ShowSpinner(); }},
        {"btnShowFade", "Gallery_Fade", [] { Indicator::Instance()->FadeScene("Gallery", 0, 0, 1, 1, nullptr); }},
        {"btnShowMessage", "Gallery_Message",
         [] { Indicator::Instance()->ShowMessage(eng::Loc().Get("Gallery_Hello"), 1.5f); }},
        {"btnShowDailyBonusPopup", "Gallery_DailyBonus",
         [this] { LumPopup::Create<LumPopup>(TemplatePool::POPUP_DAILY_BONUS, popups_); }},
        {"btnShowCouponPopup", "Gallery_Coupon",
         [this] { LumPopup::Create<LumPopup>(TemplatePool::POPUP_COUPON, popups_); }},
        {"btnShowBingoPopup", "Gallery_Bingo", [this] { LumPopup::Create<LumPopup>(TemplatePool::POPUP_BINGO, popups_); }},
    };
    for (size_t i = 0; i < entries.size(); ++i) {
      int col = int(i % 4), row = int(i / 4);
      auto* b = SmallButton(this, entries[i].name, eng::Loc().Get(entries[i].term), {(col - 1.5f) * 178, -530.0f - row * 58},
                            {170, 50}, "button_orange");
      b->label->autoShrink = true;
      b->label->size = {-18, -8};
      b->AddListener(entries[i].action);
    }

    // The name matters: the console's "popup" command looks for an active node called "Popups" to
    // put its popup in.
    popups_ = Add<Node>("Popups");
    popups_->FillParent();
  }

  void Update(float) override {
    // The scene passes an empty callback, so it adds no back-key action of its own.
    LumPopup::HandleBackKey([] {});
  }

 private:
  void ShowSimple() {
    // Show can return null, in which case there is no popup to wire up.
    if (auto* p = SimplePopup::Show(popups_, eng::Loc().Get("Gallery_Title"), eng::Loc().Get("Gallery_SimpleMessage"),
                                    {eng::Loc().Get("Gallery_Ok")})) {
      // The popup has one button, so the handler ignores the index and closes it.
      p->onRunEvent = [p](int) { p->Close(); };
    }
  }
  void ShowSpinner() {
    Indicator::Instance()->Show(true);
    // The callback fetches the Indicator again and captures nothing, so it holds no pointer to
    // this scene if another one is loaded within the 1.5 seconds.
    Indicator::Instance()->Invoke(1.5f, [] { Indicator::Instance()->Hide(); }, true);
  }
  Node* popups_ = nullptr;
};

}  // namespace

// Stores a factory and builds nothing yet; the GalleryScene node is added under the scene's root
// when the factory runs.
void RegisterGalleryScene() {
  eng::Engine::Get().RegisterScene("Gallery", [](Node* root) { root->Add<GalleryScene>(); });
}
