/*
 * Builds one fixed-size ranking row from a tinted background and three labels, which hold
 * placeholders until SetData writes an entry into them.
 */
#include "server/RankElement.h"

#include "engine/device_info.h"
#include "engine/number_format.h"
#include "shell/PopupKit.h"

RankElement::RankElement() : eng::Node("RankElement") {
  size = {kWidth, kHeight};
  imgBackground = Add<eng::ui::Image>("imgBackground");
  imgBackground->FillParent();
  imgBackground->color = kOddColor;
  imgBackground->raycastTarget = false;
  using PopupKit::AddLabel;
  txtRank = AddLabel(this, "txtRank", "-", 36, {-245, 0}, {100, 60}, PopupKit::kTextLight);
  txtName = AddLabel(this, "txtName", "", 32, {-30, 0}, {300, 60}, PopupKit::kTextLight);
  txtName->alignment = eng::ui::HAlign::Left;
  txtName->wrap = false;
  // Centred at 205 and 170 wide, the right-aligned score ends at 290, just inside the row's edge
  // at 300.
  txtScore = AddLabel(this, "txtScore", "0", 34, {205, 0}, {170, 60}, eng::Color::Hex(0xffd54a));
  txtScore->alignment = eng::ui::HAlign::Right;
  txtScore->wrap = false;
}

void RankElement::SetData(int rank, int64_t score, const std::string& name) {
  txtRank->SetText(std::to_string(rank));
  txtName->SetText(name);
  txtScore->SetText(eng::FormatN0(score, true));
  // A new row already has the odd colour, so only an even rank changes it.
  if (rank % 2 == 0) imgBackground->color = kEvenColor;
}
