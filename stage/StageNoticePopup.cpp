/*
 * Builds three message popups from one class, with the kind given to the constructor deciding the
 * layout. The win kind is a banner with a delayed button, while help and time-out share a card
 * that differs in height and content. The button and the back key both end in OnClickOk, which
 * plays the closing animation once.
 */
#include "stage/StageNoticePopup.h"

#include "engine/localization.h"
#include "shell/PopupKit.h"

namespace {
constexpr const char* kCloseState = "Popup Stage Notice Close";
}

StageNoticePopup::StageNoticePopup(Kind kind) : LumPopup("StageNoticePopup"), kind_(kind) {
  using namespace PopupKit;
  auto& loc = eng::Loc();
  if (kind == Kind::Win) {
    // A banner over the board: the blocks tumble and the coins fly below it.
    AddBackdrop(this, 0);
    auto* banner = AddPanel(this, {620, 250}, {0, 330}, true);
    AddIcon(banner, "imgTrophy", "Sprites/Icons/trophy", {-215, 10}, {130, 130});
    AddLabel(banner, "txtClear", loc.Get("Stage_Clear"), 64, {70, 40}, {420, 80}, kTextGold);
    AddLabel(banner, "txtClearDesc", loc.Get("Stage_ClearDesc"), 28, {70, -30}, {420, 40}, kTextLight);
    auto* ok = AddButton(this, "btnOk", loc.Get("Stage_Continue"), ButtonStyle::Primary, {0, -560}, {420, 116});
    ok->AddListener([this] { OnClickOk(); });
    ok->SetActive(false);
    // The button exists from the start but stays inactive for 5.6 s, which also holds back the
    // back key, since OnBackButtonPressed looks at this same button.
    Invoke(kWinButtonDelay, [ok] { ok->SetActive(true); });
  } else {
    AddBackdrop(this);
    const bool help = kind == Kind::Help;
    eng::Node* panel = AddPanel(this, {620, help ? 720.0f : 520.0f});
    AddTitle(panel, loc.Get(help ? "Stage_HelpTitle" : "Stage_TimeOut"));
    if (help) {
      const char* lines[4] = {"Stage_Help1", "Stage_Help2", "Stage_Help3", "Stage_Help4"};
      const char* icons[4] = {"Sprites/Icons/finger", "Sprites/Blocks/block_8", "Sprites/Icons/lock", "Sprites/Icons/star"};
      for (int i = 0; i < 4; ++i) {
        // The four rows step down by 110 units, at y 200, 90, -20 and -130, with icon and text
        // sharing one centre line.
        const float y = 200.0f - 110.0f * static_cast<float>(i);
        AddIcon(panel, "imgHelp" + std::to_string(i), icons[i], {-225, y}, {74, 74});
        AddLabel(panel, "txtHelp" + std::to_string(i), loc.Get(lines[i]), 28, {45, y}, {430, 96})->wrap = true;
      }
    } else {
      AddIcon(panel, "imgClock", "Sprites/Icons/clock", {0, 70}, {150, 150});
      AddLabel(panel, "txtTimeOut", loc.Get("Stage_TimeOutDesc"), 34, {0, -55}, {540, 60}, kTextMuted);
    }
    auto* ok = AddButton(panel, "btnOk", loc.Get("Stage_Ok"), ButtonStyle::Secondary, {0, help ? -280.0f : -180.0f});
    ok->AddListener([this] { OnClickOk(); });
  }
  SetupAnimations(this, kCloseState);
}

std::unique_ptr<StageNoticePopup> StageNoticePopup::BuildTemplate(Kind kind) { return std::make_unique<StageNoticePopup>(kind); }

void StageNoticePopup::OnClickOk() {
  // A second tap during the closing animation would start it again, so the first one sets
  // closing_, which is not reset.
  if (closing_ || isClosed) return;
  closing_ = true;
  GetAnimator()->Play(kCloseState);
}

void StageNoticePopup::OnBackButtonPressed() {
  if (kind_ == Kind::Win) {
    // The win banner ignores the back key until its button is showing, so the ceremony cannot be
    // cut short.
    if (eng::Node* ok = FindByName("btnOk"); ok && ok->ActiveSelf()) OnClickOk();
    return;
  }
  OnClickOk();
}
