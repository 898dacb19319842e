#pragma once
// One row of the tournament ranking: the place's background (gold, silver, bronze, then plain),
// the ordinal rank, the level badge, the avatar, name and score, and the prize the place earns
// under the loaded tournament's prize table (coins when there are any, and tournament points).
#include <memory>

#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "protocol/TournamentRankModel.h"

class TournamentRanker : public eng::Node {
 public:
  static constexpr float kWidth = 620;
  static constexpr float kHeight = 110;

  TournamentRanker();

  void SetData(const proto::TournamentRankModel& data);

  eng::ui::Image* imgBack = nullptr;
  eng::ui::Text* txtRank = nullptr;
  eng::ui::Text* txtLevel = nullptr;
  eng::ui::Image* imgLevel = nullptr;
  eng::ui::Image* imgAvatar = nullptr;
  eng::ui::Text* txtScore = nullptr;
  eng::ui::Text* txtName = nullptr;
  eng::Node* prizeCoin = nullptr;
  eng::ui::Text* txtPrizeCoin = nullptr;
  eng::ui::Text* txtPrizeTP = nullptr;
};
