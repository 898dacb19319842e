/*
 * Builds the prize table in two stages. The constructor lays out the panel at its full height with
 * an empty scroll view, and OnCreated fills that view from the tournament held in GameData, then
 * shrinks view and panel to the rows made. Both stages measure from the same constants, so a
 * change to one of them moves the layout and the fitted height together.
 */
#include "tournament/TournamentInfoPopup.h"

#include <algorithm>

#include "engine/localization.h"
#include "player/GameData.h"
#include "protocol/TournamentModel.h"
#include "shell/PopupKit.h"
#include "shell/SpritePool.h"
#include "shell/TemplatePool.h"
#include "tournament/TournamentPrizeRow.h"

namespace {
constexpr eng::Vec2 kTableSize{600, 660};  // at most; a shorter table gets a shorter panel
constexpr float kTableTop = 200;           // from the panel's top edge
constexpr float kBottom = 140;             // below the table: the OK button
constexpr float kRowStep = TournamentPrizeRow::kHeight + 10;
}  // namespace

TournamentInfoPopup::TournamentInfoPopup() : LumPopup("TournamentInfoPopup") {
  using namespace PopupKit;
  eng::Localization& loc = eng::Loc();
  AddBackdrop(this);
  eng::ui::Image* panel = AddPanel(this, {660, 1000});
  AddTitle(panel, loc.Get("Tournament_PrizeTitle"));
  AddCloseButton(panel)->AddListener([this] { OnClickClose(); });
  panel_ = panel;
  // Laid out from the panel's top and bottom edges, so the panel can fit the table's length.
  auto fromTop = [](eng::Node* node, float y) {
    // Anchored to the middle of the panel's top edge, so y is negative going down and stays right
    // when OnCreated changes the panel's height.
    node->SetAnchors({0.5f, 1}, {0.5f, 1});
    node->position.y = y;
  };
  fromTop(AddLabel(panel, "txtDesc", loc.Get("Tournament_PrizeDesc"), 28, {0, 0}, {560, 80}, kTextMuted), -108);
  fromTop(AddLabel(panel, "lblRank", loc.Get("Tournament_PrizeRank"), 26, {-160, 0}, {220, 36}, kTextMuted), -174);
  fromTop(AddLabel(panel, "lblCoin", loc.Get("Tournament_PrizeCoin"), 26, {60, 0}, {180, 36}, kTextMuted), -174);
  fromTop(AddLabel(panel, "lblTP", "TP", 26, {232, 0}, {90, 36}, kTextMuted), -174);
  scrollPrizeTable = panel->Add<eng::ui::ScrollView>("scrollPrizeTable");
  scrollPrizeTable->size = kTableSize;
  fromTop(scrollPrizeTable, -kTableTop - kTableSize.y * 0.5f);
  scrollPrizeTable->color = eng::Color::Clear();
  rtPrizeTable = scrollPrizeTable->content;
  rtPrizeTable->SetName("rtPrizeTable");
  auto* ok = AddButton(panel, "btnOk", loc.Get("OK"), ButtonStyle::Primary, {0, 0}, {260, 96});
  // Anchored to the bottom edge instead, so the button follows that edge when the panel shrinks.
  ok->SetAnchors({0.5f, 0}, {0.5f, 0});
  ok->position.y = kBottom * 0.5f;
  ok->AddListener([this] { OnClickClose(); });
  SetupAnimations(this, "");
}

void TournamentInfoPopup::OnCreated() {
  LumPopup::OnCreated();
  const std::shared_ptr<proto::TournamentModel>& data = GameData::Instance()->tournamentData;
  if (!data) return;  // nothing loaded: an empty table
  const auto& backs = SpritePool::Instance()->rankerRow;
  float y = 0;
  for (size_t i = 0; i < data->prizeTable.size(); ++i) {
    eng::Node* made = TemplatePool::Instance()->Instantiate(TemplatePool::TOURNAMENT_INFO_PRIZE_ROW, rtPrizeTable);
    auto* row = made ? made->FindComponent<TournamentPrizeRow>() : nullptr;
    if (!row) {
      // A node without the row component is destroyed and skipped; `y` is not advanced, so no gap
      // is left in the table.
      if (made) made->Destroy();
      continue;
    }
    row->SetData(data->prizeTable[i]);
    // The first three rows of the table, whatever their ranks, take the podium backgrounds.
    if (i < 3 && i < backs.size()) row->imgBack->sprite = backs[i];
    row->SetAnchors({0.5f, 1}, {0.5f, 1});
    row->position = {0, -y - TournamentPrizeRow::kHeight * 0.5f};
    y += kRowStep;
    rows_.push_back(row);
  }
  rtPrizeTable->size.y = y;
  // Never shorter than three row steps and never taller than 660; longer tables scroll. std::clamp
  // needs the lower bound not to exceed the upper, so three row steps must fit in 660.
  const float shown = std::clamp(y, kRowStep * 3, kTableSize.y);
  scrollPrizeTable->size.y = shown;
  scrollPrizeTable->position.y = -kTableTop - shown * 0.5f;
  // A full table gives 200 + 660 + 140 = 1000, the height the constructor starts with.
  panel_->size.y = kTableTop + shown + kBottom;
  scrollPrizeTable->ScrollTo(0);
}
