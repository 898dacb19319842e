/*
 * Offers a continue for coins or for a reward video, and otherwise a restart or the way to the
 * fail popup. Both continues end in Revive, which raises the static onRevive and closes the popup.
 * SetContinueCount decides the price, whether the video is offered and where the coin button sits;
 * SetScore keeps the number that a solo close passes on. The continue and close handlers ignore
 * taps once closing has begun, so one popup cannot charge twice.
 */
#include "play_field/DiePopup.h"

#include "engine/kv_store.h"
#include "engine/localization.h"
#include "play_field/BaseGameScene.h"
#include "play_field/EndlessFlow.h"
#include "play_field/FailPopup.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "shell/PopupKit.h"

eng::Event DiePopup::onRevive;

namespace {
// One closing state for each mode; OnClickClose plays the one that fits.
constexpr const char* kCloseEndless = "Popup Revive Close";
constexpr const char* kCloseStage = "Popup - Revive Close";
}  // namespace

int DiePopup::PriceFor(int continueCount) {
  switch (continueCount) {
    case 0: return 100;
    case 1: return 200;
    case 2: return 500;
    case 3: return 1000;
    default: return 0;
  }
}

DiePopup::DiePopup() : LumPopup("DiePopup") {
  using namespace PopupKit;
  AddBackdrop(this);
  eng::Node* panel = AddPanel(this, {640, 820});
  AddTitle(panel, eng::Loc().Get("Revive_Title"));

  AddLabel(panel, "lblScore", eng::Loc().Get("Endless_Score"), 32, {0, 270}, {520, 44}, kTextMuted);
  txtScore = AddLabel(panel, "txtScore", "0", 76, {0, 205}, {560, 90});
  txtTopScore = AddLabel(panel, "txtTopScore", "", 32, {0, 140}, {560, 44}, kTextGold);
  txtCoin = AddCoinRow(panel, "txtCoin", "0", {0, 75}, 40);

  // Continue for coins: the label with the price on a dark pill, so both price colours read well.
  eng::ui::Button* coin = AddButton(panel, "btnContinueWithCoin", "", ButtonStyle::Primary, {0, -40}, {480, 116});
  coin->AddListener([this] { OnClickContinueWithCoin(); });
  AddLabel(coin, "lblContinue", eng::Loc().Get("Revive_Continue"), 40, {-112, 4}, {220, 70}, kTextLight);
  auto* pill = AddIcon(coin, "imgPricePill", "Sprites/UI/bar_bg", {128, 4}, {180, 66});
  // Lets the bar sprite stretch to the full 180 x 66.
  pill->preserveAspect = false;
  AddIcon(pill, "imgCoin", "Sprites/Icons/coin", {-56, 0}, {46, 46});
  txtContinuePrice = AddLabel(pill, "txtContinuePrice", "100", 38, {20, 0}, {110, 56}, kTextLight);

  btnRewardAds = AddButton(panel, "btnRewardAds", eng::Loc().Get("Revive_Free"), ButtonStyle::Secondary,
                           {0, -175}, {480, 116}, ButtonExtras{"Sprites/Icons/video", "", kButtonFontSize});
  btnRewardAds->AddListener([this] { OnClickContinueWithAds(); });

  auto* shop = AddButton(panel, "btnShop", eng::Loc().Get("Endless_Shop"), ButtonStyle::Blue, {-125, -315},
                         kSmallButtonSize, ButtonExtras{"Sprites/Icons/shop", "", 34});
  shop->AddListener([this] { OnClickShop(); });
  auto* restart = AddButton(panel, "btnRestart", eng::Loc().Get("Endless_Restart"), ButtonStyle::Gray, {125, -315},
                            kSmallButtonSize, ButtonExtras{"", "", 34});
  restart->AddListener([this] { OnClickRestart(); });

  AddCloseButton(panel)->AddListener([this] { OnClickClose(); });

  SetupAnimations(this, kCloseEndless);
  // SetupAnimations is given the endless closing state only, so the stage one is added here;
  // without it OnClickClose would have no state to play in stage mode.
  EnsureAnimator()->AddState(CloseClip(kCloseStage));
}

// Ends by setting the continue count to 0, so a higher count has to be set after this has run or
// it is overwritten.
void DiePopup::OnCreated() {
  GameData* data = GameData::Instance();
  txtCoin->SetText(Define::FormatNumber(data->Coin()));
  if (txtTopScore) {
    txtTopScore->SetText(eng::Loc().Get("Endless_Best") + " " + Define::FormatNumber(data->TopScore()));
  }
  SetContinueCount(0);
}

// The plain number is kept beside the formatted text because FailPopup needs it later.
void DiePopup::SetScore(int value) {
  score = value;
  txtScore->SetText(Define::FormatNumber(value));
}

// Count 0 gives a price of 100 with the video button shown and the coin button at -40. Count 3
// gives 1000, hides the video button and moves the coin button to -110.
void DiePopup::SetContinueCount(int continueCount) {
  continuePrice = PriceFor(continueCount);
  txtContinuePrice->SetText(Define::FormatNumber(continuePrice));
  const bool videoOffered = continueCount < 3;
  if (btnRewardAds) btnRewardAds->SetActive(videoOffered);
  // Without the video button the coin continue sits midway, so no hole is left in the panel.
  if (eng::Node* coin = FindByName("btnContinueWithCoin")) coin->position.y = videoOffered ? -40.0f : -110.0f;
  RefreshPriceColor();
}

// Uses the same comparison as OnClickContinueWithCoin: holding exactly the price is enough. It has
// to run again whenever the price or the coins change.
void DiePopup::RefreshPriceColor() {
  txtContinuePrice->color = GameData::Instance()->Coin() >= continuePrice ? eng::Color::White() : kShortColor;
}

void DiePopup::Revive() {
  // Raised before Close, so listeners are called before the popup starts to close.
  onRevive.Raise();
  Close();
}

void DiePopup::OnClickContinueWithCoin() {
  if (isClosing || isClosed) return;
  GameData* data = GameData::Instance();
  // With too few coins the tap leads to the shop; nothing is charged and this popup stays open for
  // another try.
  if (data->Coin() < continuePrice) {
    OnClickShop();
    return;
  }
  data->AddCoin(-continuePrice);
  EndlessFlow::LogEvent("Coin_Continue");
  Revive();
}

void DiePopup::OnClickContinueWithAds() {
  if (isClosing || isClosed) return;
  const bool stage = GameData::Instance()->gameMode == GameMode::Stage;
  EndlessFlow::RewardVideo(this, stage ? "Stage_Continue" : "Endless_Continue", [this, stage] {
    // The reward arrives in a callback, and the popup may have begun closing since the tap, so the
    // state is checked again.
    if (isClosing || isClosed) return;
    EndlessFlow::LogEvent(stage ? "Reward_Stage_Continue" : "Reward_Endless_Continue");
    Revive();
  });
}

void DiePopup::OnClickShop() {
  LumPopup* shop = EndlessFlow::OpenBeside(TemplatePool::POPUP_SHOP, Parent());
  if (!shop) return;
  // The shop's callback may run after this popup is gone; the reference then gives null and only
  // the scene's counter is updated.
  eng::NodeRef<DiePopup> self(this);
  shop->onClose = [self] {
    if (DiePopup* me = self.Get()) {
      me->txtCoin->SetText(Define::FormatNumber(GameData::Instance()->Coin()));
      me->RefreshPriceColor();
    }
    // The game's own counter stays in view behind the popup.
    if (BaseGameScene* scene = BaseGameScene::Current()) scene->OnCoinValueChanged();
  };
}

void DiePopup::OnClickRestart() {
  if (GameData::Instance()->gameMode == GameMode::Stage) {
    EndlessFlow::FadeScene(Define::SCENE_STAGE);
    return;
  }
  // Set before the fade starts, so the flag is in place when the game scene loads. The stage
  // branch above does not touch it.
  GameData::Instance()->isRestart = true;
  EndlessFlow::FadeScene(Define::SCENE_GAME);
}

void DiePopup::OnClickClose() {
  if (isClosing || isClosed) return;
  switch (GameData::Instance()->gameMode) {
    case GameMode::Stage:
      // Set before the next popup opens, so a further tap on close or continue is ignored while
      // the closing clip plays.
      isClosing = true;
      // The stage result popup takes it from here (as a loss).
      EndlessFlow::OpenBeside(TemplatePool::POPUP_STAGE_FAIL, Parent());
      GetAnimator()->Play(kCloseStage);
      break;
    case GameMode::Solo: {
      // Leaving the popup this way ends the solo game, so its saved state goes before the fail
      // popup takes over with the score.
      eng::Prefs().DeleteKey(Define::GAME_STATUS);
      isClosing = true;
      if (auto* fail = LumPopup::Create<FailPopup>(TemplatePool::POPUP_FAIL, Parent())) fail->SetScore(score);
      GetAnimator()->Play(kCloseEndless);
      break;
    }
    case GameMode::Tournament:
      // A tournament has no way out here: the tap changes nothing and the popup stays open.
      break;
  }
}
