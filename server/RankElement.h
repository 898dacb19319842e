#pragma once
// One row of the world ranking: rank, name and best score over a background that is darker on
// every even rank.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/ui/image.h"
#include "engine/ui/text.h"

class RankElement : public eng::Node {
 public:
  static constexpr float kHeight = 84;
  static constexpr float kWidth = 600;
  // The background of odd ranks (the layout's) and of even ranks.
  static constexpr eng::Color kOddColor = eng::Color(255, 255, 255, 26);
  static constexpr eng::Color kEvenColor = eng::Color(0, 0, 0, 118);

  RankElement();
  // The RANK_ELEMENT layout.
  static std::unique_ptr<RankElement> BuildTemplate() { return std::make_unique<RankElement>(); }

  void SetData(int rank, int64_t score, const std::string& name);

  eng::ui::Text* txtRank = nullptr;
  eng::ui::Text* txtName = nullptr;
  eng::ui::Text* txtScore = nullptr;
  eng::ui::Image* imgBackground = nullptr;
};
