/*
 * Builds a statistics popup with placeholder texts in its constructor and fills in the numbers
 * later, in OnCreated, through the label pointers the constructor stored. All figures come from
 * GameData and are read once, when the popup is created. Sharing is a coroutine that captures the
 * panel, saves the picture and then passes its path on together with the download link. Closing
 * only starts the closing clip that the constructor registered.
 */
#include "play_field/RecordPopup.h"

#include <string>

#include "engine/localization.h"
#include "play_field/EndlessFlow.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "shell/PopupKit.h"

namespace {
constexpr const char* kRecordClose = "Popup - Record Close";
constexpr int kCountLabels = 4;  // 1024, 2048, 4096, 8192
}  // namespace

RecordPopup::RecordPopup() : LumPopup("RecordPopup") {
  using namespace PopupKit;
  AddBackdrop(this);
  eng::ui::Image* panel = AddPanel(this, {640, 960}, {0, 20});
  screenshotArea = panel;
  AddTitle(panel, eng::Loc().Get("Record_Title"));

  // Three stat tiles: rank, best score, games played.
  struct Stat {
    const char* name;
    const char* icon;
    const char* term;
    float y;
  };
  const Stat stats[] = {{"txtRank", "Sprites/Icons/crown", "Record_Rank", 305},
                        {"txtTopScore", "Sprites/Icons/trophy", "Endless_Best", 185},
                        {"txtPlayCount", "Sprites/Icons/play", "Record_PlayCount", 65}};
  // Runs parallel to stats: entry i receives the label made from stats[i], so both lists must keep
  // the same order.
  eng::ui::Text** targets[] = {&txtRank, &txtTopScore, &txtPlayCount};
  for (size_t i = 0; i < std::size(stats); ++i) {
    auto* tile = AddIcon(panel, std::string(stats[i].name) + "Tile", "Sprites/UI/panel", {0, stats[i].y}, {560, 108});
    tile->preserveAspect = false;
    tile->color = eng::Color(222, 229, 250, 255);
    AddIcon(tile, "img", stats[i].icon, {-230, 0}, {64, 64});
    AddLabel(tile, "lbl", eng::Loc().Get(stats[i].term), 32, {-55, 0}, {250, 50}, kTextMuted)->alignment =
        eng::ui::HAlign::Left;
    auto* value = AddLabel(tile, stats[i].name, "0", 44, {135, 0}, {220, 60});
    value->alignment = eng::ui::HAlign::Right;
    *targets[i] = value;
  }

  AddLabel(panel, "lblBlocks", eng::Loc().Get("Record_Blocks"), 32, {0, -30}, {560, 44}, kTextMuted);
  for (int i = 0; i < kCountLabels; ++i) {
    // Doubles per column: i = 0 to 3 gives 1024, 2048, 4096 and 8192, at x = -210, -70, 70 and
    // 210.
    const int number = 1024 << i;
    const float x = -210.0f + 140.0f * i;
    AddIcon(panel, "imgBlock" + std::to_string(number), "Sprites/Blocks/block_" + std::to_string(number),
            {x, -125}, {110, 110});
    txtBlockCounts.push_back(AddLabel(panel, "txtBlockCount" + std::to_string(number), "0", 40, {x, -210},
                                      {130, 56}));
  }

  auto* share = AddButton(panel, "btnShare", eng::Loc().Get("Endless_Share"), ButtonStyle::Primary, {0, -350},
                          {380, 110}, ButtonExtras{"Sprites/Icons/share", "", 42});
  share->AddListener([this] { OnClickShare(); });
  AddCloseButton(panel)->AddListener([this] { OnClickClose(); });

  SetupAnimations(this, kRecordClose);
}

void RecordPopup::OnCreated() {
  GameData* data = GameData::Instance();
  // A player without a server rank yet sees a dash rather than "#0th".
  const int rank = data->Rank();
  txtRank->SetText(rank > 0 ? "#" + EndlessFlow::Ordinal(rank) : std::string("-"));
  txtTopScore->SetText(std::to_string(data->TopScore()));
  txtPlayCount->SetText(std::to_string(data->PlayCount()));
  for (size_t i = 0; i < txtBlockCounts.size(); ++i) {
    // Label i was built for 1024 << i, so the same shift finds its count; changing the first
    // number means changing it in both places.
    txtBlockCounts[i]->SetText(std::to_string(data->GetBlockCount(1024 << i)));
  }
}

void RecordPopup::OnClickShare() { StartTask(coShare()); }

eng::Task RecordPopup::coShare() {
  // The capture waits until the frame is drawn, so the picture holds the popup as the player sees
  // it.
  co_await eng::EndOfFrame();
  eng::Image picture = EndlessFlow::CaptureArea(screenshotArea);
  // A failed capture keeps the old picture, which the share then uses.
  if (picture.width > 0 && picture.height > 0) EndlessFlow::SaveScreenshot(picture);
  // Sharing starts one full frame after the picture was handed over for saving.
  co_await eng::NextFrame();
  co_await eng::EndOfFrame();
  EndlessFlow::ShareImage(EndlessFlow::DownloadLink(), EndlessFlow::ScreenshotPath());
}

void RecordPopup::OnClickClose() { GetAnimator()->Play(kRecordClose); }
