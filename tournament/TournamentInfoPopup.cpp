#include "tournament/TournamentInfoPopup.h"

#include "engine/localization.h"
#include "player/GameData.h"
#include "protocol/TournamentModel.h"
#include "shell/PopupKit.h"
#include "shell/SpritePool.h"
#include "shell/TemplatePool.h"
#include "tournament/TournamentPrizeRow.h"

namespace {
constexpr eng::Vec2 kTableSize{600, 660};
constexpr float kRowStep = TournamentPrizeRow::kHeight + 10;
}  // namespace

TournamentInfoPopup::TournamentInfoPopup() : LumPopup("TournamentInfoPopup") {
  using namespace PopupKit;
  eng::Localization& loc = eng::Loc();
  AddBackdrop(this);
  eng::ui::Image* panel = AddPanel(this, {660, 1000});
  AddTitle(panel, loc.Get("Tournament_PrizeTitle"));
  AddCloseButton(panel)->AddListener([this] { OnClickClose(); });
  AddLabel(panel, "txtDesc", loc.Get("Tournament_PrizeDesc"), 28, {0, 392}, {560, 80}, kTextMuted);
  AddLabel(panel, "lblRank", loc.Get("Tournament_PrizeRank"), 26, {-170, 326}, {220, 36}, kTextMuted);
  AddLabel(panel, "lblCoin", loc.Get("Tournament_PrizeCoin"), 26, {80, 326}, {180, 36}, kTextMuted);
  AddLabel(panel, "lblTP", "TP", 26, {244, 326}, {90, 36}, kTextMuted);
  scrollPrizeTable = panel->Add<eng::ui::ScrollView>("scrollPrizeTable");
  scrollPrizeTable->size = kTableSize;
  scrollPrizeTable->position = {0, -32};
  scrollPrizeTable->color = eng::Color::Clear();
  rtPrizeTable = scrollPrizeTable->content;
  rtPrizeTable->SetName("rtPrizeTable");
  AddButton(panel, "btnOk", loc.Get("OK"), ButtonStyle::Primary, {0, -432}, {260, 96})
      ->AddListener([this] { OnClickClose(); });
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
  scrollPrizeTable->ScrollTo(0);
}
