/*
 * Builds the profile popup in its constructor, fills it from GameData in OnCreated and sends
 * changes through NetworkManager. The toggles themselves hold the avatar choice: SelectedAvatar
 * reads it from them, OnAvatarToggled keeps it to one picture, and Update copies it to the check
 * marks. Both apply buttons show the indicator before the request and hide it in the answer.
 */
#include "server/UserProfilePopup.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "engine/localization.h"
#include "engine/sprite.h"
#include "player/GameData.h"
#include "server/NetworkManager.h"
#include "shell/Indicator.h"
#include "shell/PopupKit.h"
#include "shell/SpritePool.h"

namespace {
constexpr float kCell = 92;
constexpr float kGap = 8;
constexpr float kGridTop = 200;

// An empty string counts as blank, since all_of is true for an empty range. The unsigned char
// parameter matters: std::isspace is undefined for negative values, which bytes of non-ASCII names
// can be where char is signed.
bool IsBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}
}  // namespace

UserProfilePopup::UserProfilePopup() : LumPopup("UserProfilePopup") {
  using namespace PopupKit;
  AddBackdrop(this);
  eng::ui::Image* panel = AddPanel(this, {680, 1060});
  AddTitle(panel, eng::Loc().Get("Profile_Title"));
  AddCloseButton(panel)->AddListener([this] { OnClickClose(); });

  auto* lblName = AddLabel(panel, "lblName", eng::Loc().Get("Profile_Name"), 32, {-20, 400}, {580, 44}, kTextMuted);
  lblName->alignment = eng::ui::HAlign::Left;
  inputName = panel->Add<eng::ui::InputField>("inputName", eng::LoadSprite("Sprites/UI/panel"));
  inputName->size = {400, 92};
  inputName->position = {-100, 330};
  inputName->color = eng::Color(228, 233, 248, 255);
  inputName->characterLimit = kNameLimit;
  inputName->textComponent->fontSize = 38;
  inputName->textComponent->color = kTextDark;
  inputName->placeholderComponent->fontSize = 34;
  inputName->SetPlaceholder(eng::Loc().Get("Profile_NamePlaceholder"));
  auto* applyName = AddButton(panel, "btnApplyName", eng::Loc().Get("Profile_ApplyName"), ButtonStyle::Secondary,
                              {215, 330}, {200, 92}, ButtonExtras{"", "", 34});
  applyName->AddListener([this] { OnClickApplyName(); });

  auto* lblAvatar =
      AddLabel(panel, "lblAvatar", eng::Loc().Get("Profile_Avatar"), 32, {-20, 240}, {580, 44}, kTextMuted);
  lblAvatar->alignment = eng::ui::HAlign::Left;

  // The avatar pictures as toggles; the selected one wears a ring and a check mark.
  auto* grid = panel->Add<eng::Node>("Avatars");
  grid->position = {0, 0};
  const std::vector<SpritePool::SpritePtr>& pictures = SpritePool::Instance()->avatars;
  // Six cells and five gaps: 6 * 92 + 5 * 8 = 592.
  const float width = kColumns * kCell + (kColumns - 1) * kGap;
  for (size_t i = 0; i < pictures.size(); ++i) {
    const int column = static_cast<int>(i) % kColumns;
    const int row = static_cast<int>(i) / kColumns;
    // The toggle is the cell; the orange disc behind the picture and the check mark show it on.
    auto* toggle = grid->Add<eng::ui::Toggle>("toggleAvatar" + std::to_string(i));
    toggle->size = {kCell, kCell};
    // Centres the grid on x = 0 and fills it row by row from the top. Column 0 lies at -296 + 46 =
    // -250 and column 1 at -150; row 0 lies at 200 - 46 = 154 and row 1 at 54. Picture 7 is thus
    // in column 1 of row 1.
    toggle->position = {-width * 0.5f + kCell * 0.5f + column * (kCell + kGap),
                        kGridTop - kCell * 0.5f - row * (kCell + kGap)};
    toggle->color = eng::Color::Clear();
    auto* ring = AddIcon(toggle, "imgSelected", "Sprites/Icons/circle", {}, {kCell + 6, kCell + 6});
    ring->color = eng::Color::Hex(0xff8420);
    toggle->graphic = ring;
    auto* picture = toggle->Add<eng::ui::Image>("imgAvatar", pictures[i]);
    picture->size = {kCell - 12, kCell - 12};
    picture->preserveAspect = true;
    // Lets clicks on the picture reach the toggle beneath it.
    picture->raycastTarget = false;
    // Pushed in the same pass as the toggle, so one index serves both vectors; Update relies on
    // that.
    checkMarks_.push_back(AddIcon(picture, "imgCheck", "Sprites/Icons/check_mark", {30, -30}, {38, 38}));
    // Copied for the lambda, which outlives the loop variable.
    const int index = static_cast<int>(i);
    toggle->onValueChanged = [this, index](bool on) { OnAvatarToggled(index, on); };
    toggleAvatars.push_back(toggle);
  }

  auto* applyAvatar = AddButton(panel, "btnApplyAvatar", eng::Loc().Get("Profile_ApplyAvatar"), ButtonStyle::Primary,
                                {0, -420}, {400, 104});
  applyAvatar->AddListener([this] { OnClickApplyAvatar(); });

  SetupAnimations(this, "");
}

void UserProfilePopup::OnCreated() {
  GameData* data = GameData::Instance();
  avatar = data->Avatar();
  // A stored avatar without a picture leaves all toggles off; SelectedAvatar then gives -1 and
  // applying does nothing until one is picked.
  if (avatar >= 0 && avatar < static_cast<int>(toggleAvatars.size()))
    toggleAvatars[static_cast<size_t>(avatar)]->SetIsOn(true, false);
  inputName->SetTextWithoutNotify(data->NickName());
}

// Expects isOn to hold the new value already. With 2 selected, switching 4 on clears 2; clicking 4
// again leaves none on, so SelectedAvatar gives -1 and 4 is switched back on.
void UserProfilePopup::OnAvatarToggled(int index, bool on) {
  // One picture at a time: switching one on switches the others off; the selected one stays on.
  if (on) {
    for (size_t i = 0; i < toggleAvatars.size(); ++i) {
      if (static_cast<int>(i) != index) toggleAvatars[i]->SetIsOn(false, false);
    }
  } else if (SelectedAvatar() < 0) {
    toggleAvatars[static_cast<size_t>(index)]->SetIsOn(true, false);
  }
}

void UserProfilePopup::Update(float dt) {
  LumPopup::Update(dt);
  for (size_t i = 0; i < toggleAvatars.size() && i < checkMarks_.size(); ++i) {
    // Polled each frame, so a check mark follows its toggle however that was changed; the
    // comparison limits SetActive to real changes.
    if (checkMarks_[i]->ActiveSelf() != toggleAvatars[i]->isOn) checkMarks_[i]->SetActive(toggleAvatars[i]->isOn);
  }
}

int UserProfilePopup::SelectedAvatar() const {
  for (size_t i = 0; i < toggleAvatars.size(); ++i) {
    if (toggleAvatars[i]->isOn) return static_cast<int>(i);
  }
  return -1;
}

void UserProfilePopup::OnClickApplyAvatar() {
  const int index = SelectedAvatar();
  if (index < 0) return;
  Indicator::Instance()->Show(true);
  // The callback captures nothing of the popup, so it can run after the popup has closed.
  NetworkManager::Instance()->SetUserAvatar(index, [](bool) { Indicator::Instance()->Hide(); });
}

// A blank name puts the stored one back and keeps the popup open, and an unchanged name closes it
// without a request. Any other name goes to the server.
void UserProfilePopup::OnClickApplyName() {
  if (isClosed) return;
  const std::string name = inputName->GetText();
  GameData* data = GameData::Instance();
  if (IsBlank(name)) {
    inputName->SetTextWithoutNotify(data->NickName());
    return;
  }
  if (name == data->NickName()) {
    Close();
    return;
  }
  Indicator::Instance()->Show(true);
  eng::NodeRef<UserProfilePopup> self(this);
  // The popup may be destroyed while the request runs, so the indicator is hidden first and the
  // popup closed only if it still exists. The result is not looked at: a refused name closes the
  // popup too.
  NetworkManager::Instance()->SetUserName(name, [self](bool) {
    Indicator::Instance()->Hide();
    if (UserProfilePopup* s = self.Get()) s->Close();
  });
}
