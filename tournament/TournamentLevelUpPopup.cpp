/*
 * Shows the step from the previous level to the current one. The constructor lays out placeholder
 * levels 1 and 2, and OnCreated replaces them with values worked out from the points in GameData.
 * The new points must therefore be stored there before the popup is created.
 */
#include "tournament/TournamentLevelUpPopup.h"

#include "engine/localization.h"
#include "player/GameData.h"
#include "protocol/UserLevel.h"
#include "shell/PopupKit.h"
#include "shell/SpritePool.h"
#include "tournament/TournamentLobbyRules.h"

TournamentLevelUpPopup::TournamentLevelUpPopup() : LumPopup("TournamentLevelUpPopup") {
  using namespace PopupKit;
  eng::Localization& loc = eng::Loc();
  AddBackdrop(this, 200);
  eng::ui::Image* panel = AddPanel(this, {620, 620});
  AddTitle(panel, loc.Get("Tournament_LevelUpTitle"));
  AddIcon(panel, "imgGlow", "Sprites/Icons/glow", {180, 40}, {260, 260})->color = eng::Color::Hex(0xffe27a, 170);
  imgLastLevel = AddIcon(panel, "imgLastLevel", "Sprites/LevelMarks/level_1", {-180, 40}, {140, 140});
  imgLastLevel->preserveAspect = true;
  imgLastLevel->color = eng::Color(255, 255, 255, 190);
  txtLastLevel = AddLabel(panel, "txtLastLevel", "Lv.1", 34, {-180, -64}, {180, 46}, kTextMuted);
  AddIcon(panel, "imgArrow", "Sprites/Icons/arrow_right", {0, 40}, {80, 80});
  imgLevel = AddIcon(panel, "imgLevel", "Sprites/LevelMarks/level_2", {180, 40}, {180, 180});
  imgLevel->preserveAspect = true;
  txtLevel = AddLabel(panel, "txtLevel", "Lv.2", 44, {180, -84}, {200, 56}, kTextGold);
  AddLabel(panel, "txtDesc", loc.Get("Tournament_LevelUpDesc"), 28, {0, -160}, {540, 50}, kTextMuted);
  AddButton(panel, "btnClose", loc.Get("OK"), ButtonStyle::Primary, {0, -240}, {260, 96})
      ->AddListener([this] { OnClickClose(); });
  SetupAnimations(this, kCloseState);
  anim = GetAnimator();
}

void TournamentLevelUpPopup::OnCreated() {
  LumPopup::OnCreated();
  const int level = proto::GetUserLevel(GameData::Instance()->Exp());
  // The previous level is taken as one below the current one, so a prize that raises several
  // levels at once still shows a single step.
  txtLastLevel->SetText("Lv." + std::to_string(level - 1));
  txtLevel->SetText("Lv." + std::to_string(level));
  const auto& marks = SpritePool::Instance()->levelMarks;
  // The texts are already set by now; without marks the images keep the constructor's sprites.
  if (marks.empty()) return;
  const int count = static_cast<int>(marks.size());
  // Levels past the end of the list share its last mark: with 3 marks, levels 4 and 5 both use
  // index 2.
  imgLastLevel->sprite = marks[static_cast<size_t>(TournamentLobbyRules::LevelMarkIndex(level - 1, count))];
  imgLevel->sprite = marks[static_cast<size_t>(TournamentLobbyRules::LevelMarkIndex(level, count))];
}

void TournamentLevelUpPopup::OnClickClose() {
  // Without an animator there is no closing state to play, so the popup closes directly.
  if (anim) {
    anim->Play(kCloseState);
  } else {
    Close();
  }
}
