#pragma once
// One row of the prize table: the ranks it covers, its coins and its tournament points.
#include "engine/node.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "protocol/TournamentPrizeModel.h"

class TournamentPrizeRow : public eng::Node {
 public:
  static constexpr float kWidth = 580;
  static constexpr float kHeight = 84;

  TournamentPrizeRow();

  // "1st" for a row of one rank, "4th ~ 10th" for a range.
  static std::string RankText(const proto::TournamentPrizeModel& prize);
  void SetData(const proto::TournamentPrizeModel& prize);

  eng::ui::Image* imgBack = nullptr;
  eng::ui::Text* txtRank = nullptr;
  eng::ui::Text* txtCoin = nullptr;
  eng::ui::Text* txtTP = nullptr;
};
