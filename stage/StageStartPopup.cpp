/*
 * Builds the dialog shown before a stage and passes the player's preview choice on to the game.
 * The constructor creates the widgets with the mission panels hidden, OnCreated sets the preview
 * offer by level number, and SetData shows the panel that fits the level and fills in its numbers.
 * The tutorial, coin and video routes all end in PreviewOn, which sets isPreviewEnabled. Start
 * hands that flag to onStart, while closing or going back leads to the hub.
 */
#include "stage/StageStartPopup.h"

#include <string>

#include "engine/localization.h"
#include "play_field/EndlessFlow.h"
#include "play_field/MathUtil.h"
#include "player/GameData.h"
#include "player/Saturating.h"
#include "shell/Indicator.h"
#include "shell/PopupKit.h"
#include "stage/StageFlow.h"
#include "stage/StageGameScene.h"

// Shared by all instances of the popup. Only the paid coin route raises it; the free tutorial and
// the video do not.
eng::Event StageStartPopup::onCoinValueChanged;

namespace {
// Shared by the animation setup and OnClickStart, so that both use the same name.
constexpr const char* kClose = "Close";

// Replaces the first "{0}" of a localized text, which is three characters long: "Reach {0}" with
// "500" becomes "Reach 500". A text without the placeholder comes back unchanged.
std::string Format(const std::string& term, const std::string& value) {
  std::string text = eng::Loc().Get(term);
  const size_t at = text.find("{0}");
  if (at != std::string::npos) text.replace(at, 3, value);
  return text;
}
}  // namespace

// The level is not known here, so all mission panels are built and switched off, and the title has
// no number until OnCreated adds it.
StageStartPopup::StageStartPopup() : LumPopup("StageStartPopup") {
  using namespace PopupKit;
  AddBackdrop(this);
  eng::Node* panel = AddPanel(this, {660, 900});
  txtStage = AddTitle(panel, eng::Loc().Get("Stage"));

  // The mission card.
  auto* card = AddIcon(panel, "MissionCard", "Sprites/UI/panel_dark", {0, 215}, {580, 250});
  card->preserveAspect = false;
  AddLabel(card, "txtMissionLabel", eng::Loc().Get("Stage_Mission"), 28, {0, 92}, {520, 36}, PopupKit::kTextGold);
  missionScore = card->Add<eng::Node>("missionScore");
  missionScore->FillParent();
  txtMissionScoreDesc = AddLabel(missionScore, "txtMissionScoreDesc", "", 34, {0, 26}, {520, 80}, kTextLight);
  txtMissionScoreDesc->wrap = true;
  AddIcon(missionScore, "imgClock", "Sprites/Icons/clock", {-110, -62}, {56, 56});
  txtMissionTimer = AddLabel(missionScore, "txtMissionTimer", "", 44, {40, -62}, {240, 60}, kTextLight);
  // The order must follow MissionType from MakeNumber on, because SetData finds a panel by mission
  // value minus 2.
  const char* names[4] = {"missionMakeNumber", "missionRemoveTarget", "missionKeepNumber", "missionFillCell"};
  for (int i = 0; i < 4; ++i) {
    eng::Node* p = card->Add<eng::Node>(names[i]);
    p->FillParent();
    missionPanels[i] = p;
    // Panel 1, the remove-target mission, shows a plain circle instead of a numbered block. Its
    // imgMissionNumber entry therefore stays null, and its text is centred and wider.
    const bool picture = i != 1;
    txtMissionDesc[i] = AddLabel(p, "txtMissionDesc", "", 32, {picture ? 60.0f : 0.0f, 22}, {picture ? 400.0f : 520.0f, 90}, kTextLight);
    txtMissionDesc[i]->wrap = true;
    if (picture) {
      imgMissionNumber[i] = AddIcon(p, "imgMissionNumber", "Sprites/Blocks/block_2", {-200, 10}, {110, 110});
    } else {
      auto* target = AddIcon(p, "imgTarget", "Sprites/Icons/circle", {0, -58}, {60, 60});
      target->color = eng::Color::Hex(0xff5a7a);
    }
    txtMissionCount[i] = AddLabel(p, "txtMissionCount", "", 40, {picture ? 60.0f : 80.0f, -62}, {200, 50}, PopupKit::kTextGold);
    p->SetActive(false);
  }
  missionScore->SetActive(false);

  // The numbers of the level.
  AddLabel(panel, "txtBlockRange", eng::Loc().Get("Stage_Blocks"), 28, {0, 55}, {520, 36}, kTextMuted);
  blockRangeParent = panel->Add<eng::Node>("blockRangeParent");
  blockRangeParent->position = {0, -5};
  blockRangeParent->size = {560, 80};

  // The preview offer.
  auto* row = AddIcon(panel, "PreviewRow", "Sprites/UI/panel", {0, -140}, {580, 150});
  row->preserveAspect = false;
  row->color = eng::Color(222, 229, 250, 255);
  AddIcon(row, "imgPreview", "Sprites/Icons/star", {-225, 0}, {90, 90});
  AddLabel(row, "txtPreviewTitle", eng::Loc().Get("Start_Preview"), 32, {-75, 30}, {220, 44});
  AddLabel(row, "txtPreviewDesc", eng::Loc().Get("Start_Preview_Desc"), 22, {-75, -22}, {220, 56}, kTextMuted)->wrap = true;
  coinPreview = AddButton(row, "coinPreview", "", ButtonStyle::Primary, {100, 0}, {150, 80}, ButtonExtras{"", std::to_string(kPreviewPrice), 32});
  // The cast gives null if the button has no such text child, which is why OnCreated tests the
  // pointer before it writes to it.
  txtPreviewPrice = dynamic_cast<eng::ui::Text*>(coinPreview->FindByName("txtPrice"));
  adsPreview = AddButton(row, "adsPreview", "", ButtonStyle::Secondary, {220, 0}, {100, 80}, ButtonExtras{"Sprites/Icons/video", "", 30});
  // Placed at x 160, midway between the coin button at 100 and the video button at 220, which it
  // replaces.
  checkPreview = AddIcon(row, "checkPreview", "Sprites/Icons/check_mark", {160, 0}, {84, 84});
  checkPreview->SetActive(false);
  coinPreview->AddListener([this] { OnClickBuyPreviewCoin(); });
  adsPreview->AddListener([this] { OnClickBuyPreviewAds(); });

  btnStart = AddButton(panel, "btnStart", eng::Loc().Get("Start_Start"), ButtonStyle::Primary, {0, -330}, {420, 124},
                       ButtonExtras{"Sprites/Icons/play", "", 50});
  btnStart->AddListener([this] { OnClickStart(); });
  AddCloseButton(panel)->AddListener([this] { OnClickClose(); });
  SetupAnimations(this, kClose);
}

// Reads playingLevel, so that must be set before the popup is created.
void StageStartPopup::OnCreated() {
  const int level = GameData::Instance()->playingLevel;
  if (level <= 9) PreviewOn();
  // Only the video button is hidden: the player has to press the coin button, now labelled as
  // free, to finish the tutorial.
  if (level == 10) {
    isPreviewTutorial = true;
    adsPreview->SetActive(false);
    if (txtPreviewPrice) txtPreviewPrice->SetText(eng::Loc().Get("FREE"));
    previewTutorial = LumPopup::Create<LumPopup>(TemplatePool::POPUP_TUTORIAL_START_PREVIEW_ITEM, Parent());
  }
  txtStage->SetText(eng::Loc().Get("Stage") + " " + std::to_string(level));
}

// Hides all the panels first, so a second call with another mission does not leave the old one
// showing.
void StageStartPopup::SetData(const LevelModel& levelData) {
  missionScore->SetActive(false);
  for (eng::Node* p : missionPanels) p->SetActive(false);
  switch (levelData.mission) {
    case MissionType::Score:
      missionScore->SetActive(true);
      txtMissionScoreDesc->SetText(Format("MissionDescScore", std::to_string(levelData.targetNumber)));
      // For a score mission targetCount holds the seconds on the clock; a negative value is shown
      // as zero.
      txtMissionTimer->SetText(StageGameScene::TimerText(static_cast<float>(std::max(0, levelData.targetCount))));
      break;
    case MissionType::MakeNumber:
    case MissionType::RemoveTarget:
    case MissionType::KeepNumber:
    case MissionType::FillCell: {
      // MakeNumber has the value 2 and gives index 0, FillCell has 5 and gives index 3. Changing
      // the enum's order or values breaks this mapping.
      const int i = static_cast<int>(levelData.mission) - 2;
      missionPanels[i]->SetActive(true);
      const std::string shortNumber = MathUtil::ConvertToKMG(levelData.targetNumber);
      const char* terms[4] = {"MissionDescMakeNumber", "MissionDescRemoveTarget", "MissionDescKeepNumber", "MissionDescFillCell"};
      // The texts at 1 and 2, remove target and keep number, are used without inserting a number.
      txtMissionDesc[i]->SetText(i == 1 || i == 2 ? eng::Loc().Get(terms[i]) : Format(terms[i], shortNumber));
      // Skips the panel without a picture, and keeps the initial sprite when the level has no
      // positive target number.
      if (imgMissionNumber[i] && levelData.targetNumber > 0) {
        // The sprite name needs the full number, not the shortened form used in the text.
        imgMissionNumber[i]->SetSprite("Sprites/Blocks/block_" + std::to_string(levelData.targetNumber));
      }
      txtMissionCount[i]->SetText("x" + std::to_string(levelData.targetCount));
      break;
    }
    case MissionType::Undefined:
      break;
  }
  for (const auto& child : blockRangeParent->Children()) child->Destroy();
  const size_t n = levelData.blockRange.size();
  // Up to six icons stand 80 apart. More share a width of 480: eight stand 60 apart and shrink to
  // 54, which keeps a gap of 6 between them.
  const float pitch = n > 6 ? 480.0f / static_cast<float>(n) : 80.0f;
  for (size_t k = 0; k < n; ++k) {
    // Centres the row on its parent: three icons sit at -80, 0 and 80. The unsigned n - 1 cannot
    // wrap, because the loop body needs at least one entry.
    auto* icon = PopupKit::AddIcon(blockRangeParent, "BlockRange" + std::to_string(k),
                                   "Sprites/Blocks/block_" + std::to_string(levelData.blockRange[k]),
                                   {pitch * (static_cast<float>(k) - static_cast<float>(n - 1) * 0.5f), 0},
                                   {std::min(70.0f, pitch - 6), std::min(70.0f, pitch - 6)});
    (void)icon;
  }
}

// Takes no payment itself; callers settle that first. Hiding both buttons removes the offer once
// the preview is on.
void StageStartPopup::PreviewOn() {
  isPreviewEnabled = true;
  coinPreview->SetActive(false);
  adsPreview->SetActive(false);
  checkPreview->SetActive(true);
}

void StageStartPopup::OnClickBuyPreviewCoin() {
  // The tutorial must be handled before the coin check, so that it costs nothing and is not
  // counted as a purchase. Clearing the flag sends a repeated press to the isPreviewEnabled test
  // below.
  if (isPreviewTutorial) {
    isPreviewTutorial = false;
    PreviewOn();
    EndlessFlow::PlaySound("Use Item");
    if (LumPopup* tutorial = previewTutorial.Get()) tutorial->Close();
    previewTutorial = {};
    return;
  }
  // Keeps a repeated press from charging another 100 coins.
  if (isPreviewEnabled) return;
  GameData* data = GameData::Instance();
  // With 99 coins the shop opens and nothing is charged; with exactly 100 the purchase goes
  // through and leaves 0.
  if (data->Coin() < kPreviewPrice) {
    EndlessFlow::OpenBeside(TemplatePool::POPUP_SHOP, Parent());
    return;
  }
  data->SetCoin(data->Coin() - kPreviewPrice);
  data->SetConsumePreview(Saturating::Add(data->ConsumePreview(), 1));
  PreviewOn();
  // Raised after the new balance is stored, so listeners that read the coins see the reduced
  // amount.
  onCoinValueChanged.Raise();
  EndlessFlow::PlaySound("Use Item");
  EndlessFlow::LogEvent("Stage_Coin_Preview");
}

void StageStartPopup::OnClickBuyPreviewAds() {
  if (isPreviewEnabled) return;
  // The reward callback may run after the popup is gone, so it holds a node reference instead of
  // `this`.
  eng::NodeRef<StageStartPopup> self(this);
  EndlessFlow::RewardVideo(this, "Stage_Preview", [self] {
    StageStartPopup* me = self.Get();
    // Checked again because the preview may have been bought with coins while the video was
    // pending; the use is then not counted twice.
    if (!me || me->isPreviewEnabled) return;
    GameData::Instance()->SetConsumePreview(Saturating::Add(GameData::Instance()->ConsumePreview(), 1));
    me->PreviewOn();
    EndlessFlow::PlaySound("Use Item");
    EndlessFlow::LogEvent("Reward_Stage_Preview");
  });
}

void StageStartPopup::OnClickStart() {
  // The disabled button serves as a latch: a second press during the closing animation cannot call
  // onStart again.
  if (!btnStart->interactable) return;
  btnStart->interactable = false;
  // Calling an empty std::function would throw, so a popup without a handler just plays its
  // closing animation.
  if (onStart) onStart(isPreviewEnabled);
  GetAnimator()->Play(kClose);
}

void StageStartPopup::OnClickClose() { StageFlow::FadeToHub(); }

void StageStartPopup::OnBackButtonPressed() {
  // Ignores the back button while a fade is running, so that it does not request a second one.
  if (Indicator::Instance()->IsFading()) return;
  OnClickClose();
}
