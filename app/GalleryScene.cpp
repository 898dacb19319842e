#include "app/GalleryScene.h"

#include <string>
#include <vector>

#include "engine/engine.h"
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

ui::Text* Label(Node* parent, const std::string& name, const std::string& text, Vec2 pos, int size,
                Color color = Color::White()) {
  auto* t = parent->Add<ui::Text>(name, text, size);
  t->position = pos;
  t->size = {700, float(size) + 12};
  t->color = color;
  return t;
}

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
    bg->raycastTarget = false;
    Label(this, "txtTitle", "Gallery", {0, 620}, 52);

    // Block faces 2 .. 2^19 and the dark face: a 5-wide grid.
    Label(this, "txtBlocks", "Blocks", {0, 565}, 30, Color::Hex(0xb8c4ff));
    const float cell = 112;
    for (int i = 0; i < 20; ++i) {
      int col = i % 5, row = i / 5;
      std::string path = i < 19 ? "Sprites/Blocks/block_" + std::to_string(1 << (i + 1)) : "Sprites/Blocks/block_black";
      auto* img = Add<ui::Image>(i < 19 ? "imgBlock" + std::to_string(1 << (i + 1)) : "imgBlockBlack", eng::LoadSprite(path));
      img->size = {104, 104};
      img->position = {(col - 2) * cell, 490 - row * cell};
      img->raycastTarget = false;
    }

    // Icons and faces.
    Label(this, "txtIcons", "Icons", {0, 85}, 30, Color::Hex(0xb8c4ff));
    const std::vector<std::string> icons = {"Icons/coin",   "Icons/hammer",   "Icons/rocket_h", "Icons/rocket_v",
                                            "Icons/freeze", "Icons/piggy",    "Icons/sound_on", "Icons/sound_off",
                                            "Icons/vibe_on", "Icons/vibe_off", "UI/button_gray", "UI/button_orange"};
    for (size_t i = 0; i < icons.size(); ++i) {
      int col = int(i % 6), row = int(i / 6);
      auto* img = Add<ui::Image>("img" + icons[i].substr(icons[i].find('/') + 1), eng::LoadSprite("Sprites/" + icons[i]));
      img->size = {84, 84};
      img->position = {(col - 2.5f) * 100, 25.0f - row * 96};
      img->raycastTarget = false;
    }

    // Sounds: one button each.
    Label(this, "txtSounds", "Sounds", {0, -128}, 30, Color::Hex(0xb8c4ff));
    const std::vector<std::string> sounds = {"Button", "Merge",     "Block", "Destroy Block", "End Destroy Block 2",
                                             "Use Item", "Many Coins", "Best", "Fail",          "Count",
                                             "Count End", "Bgm1",      "Bgm2"};
    for (size_t i = 0; i < sounds.size(); ++i) {
      int col = int(i % 4), row = int(i / 4);
      std::string id;
      for (char c : sounds[i]) {
        if (c != ' ') id += c;
      }
      auto* b = SmallButton(this, "btnSound" + id, sounds[i], {(col - 1.5f) * 178, -180.0f - row * 62}, {170, 54},
                            i >= 11 ? "button_purple" : "button_blue");
      b->label->autoShrink = true;
      std::string clip = sounds[i];
      bool music = i >= 11;
      b->AddListener([clip, music] {
        if (music) {
          MusicManager::Instance()->Play(clip);
        } else {
          SFXManager::Instance()->PlayEffect(clip, 0, true);
        }
      });
    }

    // Popups and the indicator.
    Label(this, "txtPopups", "Popups", {0, -440}, 30, Color::Hex(0xb8c4ff));
    struct Entry {
      const char* name;
      const char* label;
      std::function<void()> action;
    };
    const std::vector<Entry> entries = {
        {"btnShowSimplePopup", "Simple", [this] { ShowSimple(); }},
        {"btnShowExitPopup", "Exit", [this] { LumPopup::Create<ExitPopup>(TemplatePool::POPUP_EXIT, popups_); }},
        {"btnShowTermPopup", "Terms", [this] { LumPopup::Create<TermPopup>(TemplatePool::POPUP_TERM, popups_); }},
        {"btnShowTutorialPopup", "Tutorial", [this] { LumPopup::Create<TutorialPopup>(TemplatePool::POPUP_TUTORIAL, popups_); }},
        {"btnShowSpinner", "Spinner", [this] { ShowSpinner(); }},
        {"btnShowFade", "Fade", [] { Indicator::Instance()->FadeScene("Gallery", 0, 0, 1, 1, nullptr); }},
        {"btnShowMessage", "Message", [] { Indicator::Instance()->ShowMessage("Hello from Voltara!", 1.5f); }},
    };
    for (size_t i = 0; i < entries.size(); ++i) {
      int col = int(i % 4), row = int(i / 4);
      auto* b = SmallButton(this, entries[i].name, entries[i].label, {(col - 1.5f) * 178, -492.0f - row * 66}, {170, 56},
                            "button_orange");
      b->AddListener(entries[i].action);
    }

    popups_ = Add<Node>("Popups");
    popups_->FillParent();
  }

  void Update(float) override {
    LumPopup::HandleBackKey([] {});
  }

 private:
  void ShowSimple() {
    if (auto* p = SimplePopup::Show(popups_, "Gallery", "A simple popup: a title, a message and a button.", {"OK"})) {
      p->onRunEvent = [p](int) { p->Close(); };
    }
  }
  void ShowSpinner() {
    Indicator::Instance()->Show(true);
    Indicator::Instance()->Invoke(1.5f, [] { Indicator::Instance()->Hide(); }, true);
  }
  Node* popups_ = nullptr;
};

}  // namespace

void RegisterGalleryScene() {
  eng::Engine::Get().RegisterScene("Gallery", [](Node* root) { root->Add<GalleryScene>(); });
}
