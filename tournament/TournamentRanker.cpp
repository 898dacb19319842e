/*
 * Builds one ranking row with placeholder content, then SetData fills it from a player's rank
 * entry. The place picks the background and the level comes from the points, but the prize is
 * looked up in the tournament held by GameData, so that should be loaded before rows are filled.
 * Sprites come from the lists in SpritePool, which may be short or empty.
 */
#include "tournament/TournamentRanker.h"

#include <algorithm>

#include "engine/number_format.h"
#include "player/GameData.h"
#include "protocol/TournamentModel.h"
#include "protocol/UserLevel.h"
#include "shell/LumMisc.h"
#include "shell/PopupKit.h"
#include "shell/SpritePool.h"

namespace {
// An index outside the list is pulled to the nearest end: with four sprites, -1 gives the first
// and 7 the last. An empty list gives null.
std::shared_ptr<eng::Sprite> Entry(const std::vector<std::shared_ptr<eng::Sprite>>& list, int index) {
  if (list.empty()) return nullptr;
  return list[static_cast<size_t>(std::clamp(index, 0, static_cast<int>(list.size()) - 1))];
}
}  // namespace

TournamentRanker::TournamentRanker() : eng::Node("TournamentRanker") {
  using namespace PopupKit;
  size = {kWidth, kHeight};
  imgBack = Add<eng::ui::Image>("imgBack", Entry(SpritePool::Instance()->rankerRow, 3));
  imgBack->FillParent();
  imgBack->raycastTarget = false;

  txtRank = AddLabel(this, "txtRank", "-", 34, {-258, 0}, {88, 60}, kTextDark);
  txtRank->wrap = false;
  imgLevel = AddIcon(this, "imgLevel", "Sprites/LevelMarks/level_1", {-178, 14}, {50, 50});
  txtLevel = AddLabel(this, "txtLevel", "Lv.1", 20, {-178, -27}, {90, 24}, kTextMuted);
  txtLevel->wrap = false;
  imgAvatar = AddIcon(this, "imgAvatar", "Sprites/Avatars/avatar_0", {-100, 0}, {78, 78});
  txtName = AddLabel(this, "txtName", "", 30, {30, 18}, {170, 44}, kTextDark);
  txtName->alignment = eng::ui::HAlign::Left;
  txtName->wrap = false;
  txtScore = AddLabel(this, "txtScore", "0", 30, {30, -22}, {170, 40}, eng::Color::Hex(0xb3600a));
  txtScore->alignment = eng::ui::HAlign::Left;
  txtScore->wrap = false;

  // The prize of the place: coins (when the table gives any) over the tournament points.
  prizeCoin = Add<eng::Node>("prizeCoin");
  prizeCoin->size = {150, 40};
  prizeCoin->position = {222, 18};
  AddIcon(prizeCoin, "imgCoin", "Sprites/Icons/coin", {-56, 0}, {36, 36});
  txtPrizeCoin = AddLabel(prizeCoin, "txtPrizeCoin", "0", 28, {18, 0}, {108, 40}, kTextDark);
  txtPrizeCoin->alignment = eng::ui::HAlign::Left;
  txtPrizeCoin->wrap = false;
  auto* tp = Add<eng::Node>("prizeTP");
  tp->size = {150, 40};
  tp->position = {222, -22};
  AddLabel(tp, "lblTP", "TP", 24, {-56, 0}, {40, 36}, kTextMuted)->wrap = false;
  txtPrizeTP = AddLabel(tp, "txtPrizeTP", "1", 28, {18, 0}, {108, 40}, kTextDark);
  txtPrizeTP->alignment = eng::ui::HAlign::Left;
  txtPrizeTP->wrap = false;
}

void TournamentRanker::SetData(const proto::TournamentRankModel& data) {
  SpritePool* pool = SpritePool::Instance();
  // Gold, silver and bronze for the first three places, the plain row for the rest.
  const int back = data.rank >= 1 && data.rank <= 3 ? data.rank - 1 : 3;
  // With an empty sprite list Entry returns null, and the row keeps the background it has.
  if (auto sprite = Entry(pool->rankerRow, back)) imgBack->sprite = sprite;

  txtRank->SetText(LumMisc::ToOrdinal(data.rank));
  // The rank entry carries no level of its own here; it is worked out from the tournament points.
  const int level = proto::GetUserLevel(data.tp);
  txtLevel->SetText("Lv." + eng::FormatN0(level, true));
  const int marks = static_cast<int>(pool->levelMarks.size());
  // Levels count from 1 and the list from 0, and levels past the last mark share it: with 10
  // marks, level 3 takes index 2 and level 25 takes index 9.
  if (marks > 0) imgLevel->sprite = Entry(pool->levelMarks, std::min(level, marks) - 1);
  imgAvatar->sprite = pool->AvatarSprite(data.avatar);
  txtScore->SetText(eng::FormatN0(data.score, true));
  txtName->SetText(data.name);

  const std::shared_ptr<proto::TournamentModel>& tournament = GameData::Instance()->tournamentData;
  // Stays null when no tournament is loaded; the row then takes the else branch below.
  const proto::TournamentPrizeModel* prize =
      tournament ? proto::FindPrize(tournament->prizeTable, data.rank) : nullptr;
  if (prize) {
    // Set on each call, on or off, so a row filled again for another rank does not keep showing
    // the earlier coins.
    prizeCoin->SetActive(prize->coin > 0);
    if (prize->coin > 0) txtPrizeCoin->SetText(eng::FormatN0(prize->coin, true));
    txtPrizeTP->SetText(eng::FormatN0(prize->tp, true));
  } else {
    prizeCoin->SetActive(false);
    txtPrizeTP->SetText("1");
  }
}
