/*
 * Builds one row of the prize table with placeholder texts, then SetData writes the rank range,
 * coins and tournament points of a prize entry into it. The labels are created once and reused, so
 * SetData may be called again with another entry.
 */
#include "tournament/TournamentPrizeRow.h"

#include "engine/number_format.h"
#include "shell/LumMisc.h"
#include "shell/PopupKit.h"
#include "shell/SpritePool.h"

TournamentPrizeRow::TournamentPrizeRow() : eng::Node("TournamentPrizeRow") {
  using namespace PopupKit;
  size = {kWidth, kHeight};
  const auto& rows = SpritePool::Instance()->rankerRow;
  // The plain background is the fourth sprite of the list. With three sprites or fewer the image
  // is created without one, instead of reading past the end.
  imgBack = Add<eng::ui::Image>("imgBack", rows.size() > 3 ? rows[3] : nullptr);
  imgBack->FillParent();
  imgBack->raycastTarget = false;
  txtRank = AddLabel(this, "txtRank", "-", 32, {-160, 0}, {240, 60}, kTextDark);
  txtRank->wrap = false;
  AddIcon(this, "imgCoin", "Sprites/Icons/coin", {4, 0}, {44, 44});
  txtCoin = AddLabel(this, "txtCoin", "0", 32, {92, 0}, {120, 56}, kTextDark);
  txtCoin->alignment = eng::ui::HAlign::Left;
  txtCoin->wrap = false;
  AddLabel(this, "lblTP", "TP", 24, {180, 0}, {40, 40}, eng::Color::Hex(0x6b4fd8))->wrap = false;
  txtTP = AddLabel(this, "txtTP", "0", 32, {250, 0}, {76, 56}, kTextDark);
  txtTP->alignment = eng::ui::HAlign::Left;
  txtTP->wrap = false;
}

std::string TournamentPrizeRow::RankText(const proto::TournamentPrizeModel& prize) {
  if (prize.from == prize.to) return LumMisc::ToOrdinal(prize.from);
  return LumMisc::ToOrdinal(prize.from) + " ~ " + LumMisc::ToOrdinal(prize.to);
}

void TournamentPrizeRow::SetData(const proto::TournamentPrizeModel& prize) {
  txtRank->SetText(RankText(prize));
  txtCoin->SetText(eng::FormatN0(prize.coin, true));
  txtTP->SetText(eng::FormatN0(prize.tp, true));
}
