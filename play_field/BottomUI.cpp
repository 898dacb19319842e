/*
 * Builds the bar's node tree in code and turns its taps into events or small state changes. The
 * constructor creates the buttons, hint panels and freeze clock and keeps pointers to them in the
 * public members; OnCreated then fills in counts and switch icons, and later updates reach the
 * same nodes through the lookups by ItemType. Sound and vibration taps change GameData here, while
 * pause, stage-list and item taps only raise static events. The pause panel opens and closes
 * through two animator states, whose events arrive in OnAnimationEvent.
 */
#include "play_field/BottomUI.h"

#include <string>

#include "engine/engine.h"
#include "engine/kv_store.h"
#include "engine/localization.h"
#include "engine/tween.h"
#include "play_field/FreezeClock.h"
#include "play_field/ItemKit.h"
#include "play_field/PausePopup.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "player/PiggyBank.h"
#include "shell/Indicator.h"
#include "shell/PopupKit.h"
#include "shell/SpritePool.h"

// One set of events for the whole class: a subscriber needs no pointer to a bar, and every bar
// raises to the same listeners.
eng::Event BottomUI::onClickPause;
eng::Event BottomUI::onClickPauseClose;
eng::Event BottomUI::onClickStageList;
eng::Event BottomUI::onClickHammer;
eng::Event BottomUI::onClickRocketH;
eng::Event BottomUI::onClickRocketV;
eng::Event BottomUI::onClickFreeze;

namespace {
// Layout of the bar, relative to its centre: the main row with the item buttons and a strip
// above it with the small switches, the hint panels and the piggy bubble.
constexpr float kRowY = -42;
// With 66-unit buttons the strip spans 43 to 109, and the row with its 124-unit buttons spans -104
// to 20. That leaves 23 units between them, and both stay inside the bar's half height of 125.
constexpr float kStripY = 76;
constexpr float kItemButton = 124;
// Runs parallel to ItemKit::kAll, since the constructor reads both with one index. The centres are
// 130 apart, so buttons 124 wide keep a gap of 6.
constexpr float kItemX[] = {-195, -65, 65, 195};
constexpr float kSideX = 318;
constexpr float kSmallButton = 66;
constexpr const char* kOpenPause = "OpenPause";
constexpr const char* kClosePause = "ClosePause";

// The clip has no tracks: playing its state moves nothing and only sends the event at time 0,
// which OnAnimationEvent picks up.
eng::AnimationClip PauseClip(const char* state, const char* event) {
  eng::AnimationClip clip;
  clip.name = state;
  clip.length = 0.05f;
  clip.Event(0, event);
  return clip;
}

// The icon's name is the button's with its first three letters replaced, so "btnSound" gets
// "imgSound"; a name shorter than three letters would make substr throw. Pass iconOut when the
// picture has to change later, as for the two switches.
eng::ui::Button* AddRoundButton(eng::Node* parent, const std::string& name, const std::string& icon, eng::Vec2 pos,
                                float size, eng::ui::Image** iconOut = nullptr) {
  auto* button = parent->Add<eng::ui::Button>(name);
  button->SetSprite("Sprites/UI/button_blue");
  button->size = {size, size};
  button->position = pos;
  auto* image = PopupKit::AddIcon(button, "img" + name.substr(3), icon, {0, 2}, {size * 0.62f, size * 0.62f});
  if (iconOut) *iconOut = image;
  return button;
}

// A soft glow that pulses while the item's mode is active.
eng::Node* AddHighlight(eng::Node* button) {
  auto* glow = button->Add<eng::ui::Image>("effect");
  glow->SetSprite("Sprites/Icons/glow");
  glow->color = eng::Color::Hex(0xffe36b);
  glow->size = {kItemButton * 1.55f, kItemButton * 1.55f};
  // First among the children, so the icon and the badge draw over the glow.
  glow->SetSiblingIndex(0);
  // The glow is about 192 wide and reaches 96 from its centre, while the neighbouring button
  // begins at 68; as a tap target it would cover part of that button.
  glow->raycastTarget = false;
  auto* anim = glow->EnsureAnimator();
  eng::AnimationClip clip;
  clip.name = "Highlight";
  clip.length = 0.8f;
  clip.loop = true;
  // The first and last keys of both tracks are equal, so the loop repeats without a jump.
  clip.Track("", eng::AnimProperty::Scale, {{0, 0.92f}, {0.4f, 1.06f}, {0.8f, 0.92f}});
  clip.Track("", eng::AnimProperty::Alpha, {{0, 0.75f}, {0.4f, 1}, {0.8f, 0.75f}});
  anim->AddState(clip);
  anim->Play("Highlight");
  // Hidden until SetItemMode turns the item's mode on.
  glow->SetActive(false);
  return glow;
}
}  // namespace

BottomUI::BottomUI() : eng::Node("BottomUI") {
  // The anchors stretch the bar along its parent's bottom edge. That makes size.x an addition to
  // the parent's width, here 0, and the y of half the height puts the lower edge on the parent's.
  anchorMin = {0, 0};
  anchorMax = {1, 0};
  size = {0, kHeight};
  position = {0, kHeight * 0.5f};

  auto* back = Add<eng::ui::Image>("imgBar");
  back->SetSprite("Sprites/UI/panel_dark");
  back->anchorMin = {0, 0};
  back->anchorMax = {1, 0};
  // 24 units wider than the bar, so the sprite's side edges fall outside it; at height 178 around
  // y 84 it runs from -5 to 173, which hides its lower edge as well.
  back->size = {24, 178};
  back->position = {0, 84};
  back->alpha = 0.92f;

  btnShop = AddRoundButton(this, "btnShop", "Sprites/Icons/shop", {-kSideX, kRowY}, 104);
  btnShop->SetSprite("Sprites/UI/button_orange");
  auto* shopLabel = PopupKit::AddLabel(btnShop, "txtShop", eng::Loc().Get("Item_Shop"), 24, {0, -62}, {120, 30},
                                       PopupKit::kTextLight);
  shopLabel->raycastTarget = false;

  for (int i = 0; i < 4; ++i) AddItemButton(ItemKit::kAll[i], kItemX[i]);

  piggyBank = Add<PiggyBank>();
  piggyBank->position = {kSideX, kRowY};
  // The bubble leans left from the pig at the right edge.
  if (Node* holder = piggyBank->FindByName("PiggyAdsHolder")) holder->position = {-52, 118};

  btnPause = AddRoundButton(this, "btnPause", "Sprites/Icons/pause", {-330, kStripY}, kSmallButton);
  btnPause->AddListener([this] { OnClickPause(); });
  btnSound = AddRoundButton(this, "btnSound", "Sprites/Icons/sound_on", {-256, kStripY}, kSmallButton, &imgSound);
  btnSound->AddListener([this] { OnClickSound(); });
  btnVibe = AddRoundButton(this, "btnVibe", "Sprites/Icons/vibe_on", {-182, kStripY}, kSmallButton, &imgVibe);
  btnVibe->AddListener([this] { OnClickVibe(); });
  btnStageList = AddRoundButton(this, "btnStageList", "Sprites/Icons/star", {-108, kStripY}, kSmallButton);
  btnStageList->AddListener([this] { OnClickStageList(); });
  btnStageList->SetActive(false);  // the stage scene shows it

  popupHammer = AddHintPanel(ItemType::Hammer);
  popupRocketH = AddHintPanel(ItemType::RocketH);
  popupRocketV = AddHintPanel(ItemType::RocketV);

  // The freeze clock covers the freeze button while it runs (the button does nothing then).
  freezeClock = Add<FreezeClock>();
  // Uses slot 3, so the freeze has to stay last in ItemKit::kAll for the clock to sit on its
  // button. Being added after the buttons, the clock also draws over them.
  freezeClock->position = {kItemX[3], kRowY - 22};

  animPause = EnsureAnimator();
  animPause->AddState(PauseClip(kPauseOn, kOpenPause));
  animPause->AddState(PauseClip(kPauseOff, kClosePause));
}

// Node names are all derived from ItemKit::Name, so renaming an item renames its nodes too. The
// two switches below store the pointers that CountText, CountBadge and Highlight hand out; a new
// item needs a case in each of them.
eng::ui::Button* BottomUI::AddItemButton(ItemType item, float x) {
  const std::string name = ItemKit::Name(item);
  auto* button = Add<eng::ui::Button>("btn" + name);
  button->SetSprite("Sprites/UI/button_blue");
  button->size = {kItemButton, kItemButton};
  button->position = {x, kRowY};
  eng::Node* glow = AddHighlight(button);
  PopupKit::AddIcon(button, "img" + name, ItemKit::IconPath(item), {0, 4}, {86, 86});

  // The offset is 48 right and 50 up from the button's centre, which puts the badge over the upper
  // right corner.
  auto* badge = PopupKit::AddIcon(button, "img" + name + "CountParent", "Sprites/UI/button_orange",
                                  {kItemButton * 0.5f - 14, kItemButton * 0.5f - 12}, {kBadgeWidth, 44});
  badge->preserveAspect = false;  // the badge stretches to its width ("FREE" is wider)
  auto* count = PopupKit::AddLabel(badge, "txt" + name + "Count", "0", 28, {0, 1}, {0, 0}, PopupKit::kTextLight);
  count->FillParent();
  // After FillParent the size is relative to the badge: 4 units stay free on either side, and
  // autoShrink fits longer text into the rest.
  count->size = {-8, 0};
  count->autoShrink = true;

  switch (item) {
    case ItemType::Hammer:
      btnHammer = button;
      effectHammerButton = glow;
      button->AddListener([this] { OnClickHammer(); });
      break;
    case ItemType::RocketH:
      btnRocketH = button;
      effectRocketHButton = glow;
      button->AddListener([this] { OnClickRocketH(); });
      break;
    case ItemType::RocketV:
      btnRocketV = button;
      effectRocketVButton = glow;
      button->AddListener([this] { OnClickRocketV(); });
      break;
    case ItemType::Freeze:
      btnFreeze = button;
      // The pointer is not stored anywhere, which is why Highlight returns null for the freeze.
      glow->Destroy();  // the freeze is no mode; its clock shows instead
      button->AddListener([this] { OnClickFreeze(); });
      break;
  }
  switch (item) {
    case ItemType::Hammer: txtHammerCount = count; imgHammerCountParent = badge; break;
    case ItemType::RocketH: txtRocketHCount = count; imgRocketHCountParent = badge; break;
    case ItemType::RocketV: txtRocketVCount = count; imgRocketVCountParent = badge; break;
    case ItemType::Freeze: txtFreezeCount = count; imgFreezeCountParent = badge; break;
  }
  return button;
}

// Used for the three items with a mode; the freeze gets no panel. The panel starts hidden and is
// switched by SetItemMode together with the button's glow.
eng::Node* BottomUI::AddHintPanel(ItemType item) {
  const std::string name = ItemKit::Name(item);
  auto* panel = Add<eng::ui::Image>("popup" + name);
  panel->SetSprite("Sprites/UI/panel");
  panel->size = {300, 92};
  // Spans -150 to 150 across the strip and so lies over the stage-list button at -108 while it is
  // shown.
  panel->position = {0, kStripY + 2};
  panel->raycastTarget = true;  // taps on the hint do not fall through
  PopupKit::AddIcon(panel, "imgItem", ItemKit::IconPath(item), {-120, 0}, {50, 50});
  auto* hint = PopupKit::AddLabel(panel, "txtHint", eng::Loc().Get("Item_Hint_" + name), 24, {-4, 0}, {180, 80});
  hint->lineSpacing = 0.9f;
  auto* close = panel->Add<eng::ui::Button>("btnClose");
  close->SetSprite("Sprites/Icons/close");
  close->preserveAspect = true;
  close->size = {56, 56};
  close->position = {118, 0};
  panel->SetActive(false);
  return panel;
}

// The constructor leaves the counts at "0" and both switch icons on; this brings them in line with
// the stored state.
void BottomUI::OnCreated() {
  RefreshItemCount();
  RefreshSwitches();
  if (piggyBank) piggyBank->SetSiblingIndex(ChildCount() - 1);  // its bubble draws above the bar
}

// Reads the settings back from GameData instead of taking them as arguments, so the icons follow
// what is stored. Both switch handlers call it after their change.
void BottomUI::RefreshSwitches() {
  GameData* data = GameData::Instance();
  SpritePool* pool = SpritePool::Instance();
  if (imgSound) imgSound->sprite = data->IsSoundFxOn() ? pool->soundOn : pool->soundOff;
  if (imgVibe) imgVibe->sprite = data->IsVibrationOn() ? pool->vibeOn : pool->vibeOff;
}

// The switch has no default, so a compiler can warn when a new item lacks a case; the last return
// serves values outside the enum.
eng::ui::Text* BottomUI::CountText(ItemType item) const {
  switch (item) {
    case ItemType::Hammer: return txtHammerCount;
    case ItemType::RocketH: return txtRocketHCount;
    case ItemType::RocketV: return txtRocketVCount;
    case ItemType::Freeze: return txtFreezeCount;
  }
  return nullptr;
}

eng::ui::Image* BottomUI::CountBadge(ItemType item) const {
  switch (item) {
    case ItemType::Hammer: return imgHammerCountParent;
    case ItemType::RocketH: return imgRocketHCountParent;
    case ItemType::RocketV: return imgRocketVCountParent;
    case ItemType::Freeze: return imgFreezeCountParent;
  }
  return nullptr;
}

eng::Node* BottomUI::HintPanel(ItemType item) const {
  switch (item) {
    case ItemType::Hammer: return popupHammer;
    case ItemType::RocketH: return popupRocketH;
    case ItemType::RocketV: return popupRocketV;
    case ItemType::Freeze: return nullptr;
  }
  return nullptr;
}

eng::Node* BottomUI::Highlight(ItemType item) const {
  switch (item) {
    case ItemType::Hammer: return effectHammerButton;
    case ItemType::RocketH: return effectRocketHButton;
    case ItemType::RocketV: return effectRocketVButton;
    case ItemType::Freeze: return nullptr;
  }
  return nullptr;
}

// For the freeze both lookups give null, so the call does nothing.
void BottomUI::SetItemMode(ItemType item, bool active) {
  if (Node* panel = HintPanel(item)) panel->SetActive(active);
  if (Node* glow = Highlight(item)) glow->SetActive(active);
}

// A stock of 3 shows "3" on a badge 62 wide; a stock of 0 shows the localized "FREE" on one 100
// wide. The width is set in both branches because a badge can change either way between calls.
void BottomUI::RefreshItemCount() {
  for (ItemType item : ItemKit::kAll) {
    eng::ui::Text* text = CountText(item);
    eng::ui::Image* badge = CountBadge(item);
    if (!text || !badge) continue;
    const int stock = ItemKit::Get(item);
    if (stock > 0) {
      text->SetText(std::to_string(stock));
      badge->size.x = kBadgeWidth;
    } else {
      text->SetText(eng::Loc().Get("FREE"));
      badge->size.x = kFreeBadgeWidth;
    }
  }
}

void BottomUI::OnClickSound() {
  GameData* data = GameData::Instance();
  data->SetIsSoundFxOn(!data->IsSoundFxOn());
  RefreshSwitches();
}

void BottomUI::OnClickVibe() {
  GameData* data = GameData::Instance();
  data->SetIsVibrationOn(!data->IsVibrationOn());
  RefreshSwitches();
}

// Solo deletes the saved GAME_STATUS before its scene is loaded again, while the stage game only
// reloads. In a tournament the method returns before the fade, so nothing happens.
void BottomUI::OnClickRestart() {
  std::string scene;
  switch (GameData::Instance()->gameMode) {
    case GameMode::Solo:
      eng::Prefs().DeleteKey(Define::GAME_STATUS);
      scene = Define::SCENE_GAME;
      break;
    case GameMode::Stage: scene = Define::SCENE_STAGE; break;
    case GameMode::Tournament: return;
  }
  // The fade layer at full opacity at once, the scene loaded behind it.
  Indicator::Instance()->FadeScene(scene, 0, 1, 1, 1);
}

// Unlike a solo restart, this leaves the saved GAME_STATUS in place.
void BottomUI::OnClickExitGame() { Indicator::Instance()->FadeScene(Define::SCENE_TITLE, 0, 1, 1, 1); }

// The reference can still lead to a panel that has closed or is being destroyed. Such a panel
// counts as not open, so OpenPausePanel may create the next one.
PausePopup* BottomUI::PausePanel() const {
  PausePopup* panel = pausePanel_.Get();
  return panel && !panel->IsClosed() && !panel->IsDestroyed() ? panel : nullptr;
}

void BottomUI::OnAnimationEvent(const std::string& event) {
  if (event == kOpenPause) OpenPausePanel();
  if (event == kClosePause) ClosePausePanel();
}

// Does nothing while a panel is open. The layer is popupLayer if set, else the node named "Popups"
// under the root, else the bar's own parent; with none of these no panel opens.
void BottomUI::OpenPausePanel() {
  if (PausePanel()) return;
  eng::Node* layer = popupLayer;
  if (!layer) layer = Root() ? Root()->FindByName("Popups") : nullptr;
  if (!layer) layer = Parent();
  if (!layer) return;
  // The layer takes ownership of the panel; the bar keeps only a reference to it.
  auto* panel = layer->AddChild(std::make_unique<PausePopup>());
  pausePanel_ = panel;
  // The panel's own closing animation ends with Close: that is the bar's pause-close.
  panel->onClose = [] { onClickPauseClose.Raise(); };
}

void BottomUI::ClosePausePanel() {
  if (PausePopup* panel = PausePanel()) {
    // Cleared before Close, so closing by the animator state does not raise onClickPauseClose;
    // only a close that starts in the panel does.
    panel->onClose = nullptr;
    panel->Close();
  }
}
