/*
 * Builds the retry dialog in its constructor, chooses which of two overlapping buttons to offer
 * once it is created, and sends both through one server request. The free button calls PlayAgain
 * directly, while the video button gets there only from the reward callback. The ad and the server
 * answer later, so their callbacks hold a NodeRef and look the popup up before touching its
 * members.
 */
#include "tournament/TournamentShopPopup.h"

#include "engine/localization.h"
#include "engine/log.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "protocol/TournamentModel.h"
#include "server/NetworkManager.h"
#include "services/AdsManager.h"
#include "services/Analytics.h"
#include "shell/Indicator.h"
#include "shell/PopupKit.h"
#include "shell/SpritePool.h"

namespace {
constexpr float kSpinDegreesPerSecond = 360.0f;
}  // namespace

TournamentShopPopup::TournamentShopPopup() : LumPopup("TournamentShopPopup") {
  using namespace PopupKit;
  eng::Localization& loc = eng::Loc();
  AddBackdrop(this);
  eng::ui::Image* panel = AddPanel(this, {620, 620});
  AddTitle(panel, loc.Get("Tournament_RetryTitle"));
  AddCloseButton(panel)->AddListener([this] { OnClickClose(); });
  AddIcon(panel, "imgTicket", "Sprites/Icons/ticket", {0, 130}, {150, 150});
  AddLabel(panel, "txtDesc", loc.Get("Tournament_RetryPopupDesc"), 30, {0, -30}, {540, 130});

  btnRewardAds = AddButton(panel, "btnRewardAds", loc.Get("Tournament_RetryVideo"), ButtonStyle::Secondary,
                           {0, -190}, {400, 110}, ButtonExtras{"Sprites/Icons/video", "", kButtonFontSize});
  btnRewardAds->AddListener([this] { OnClickRewardAds(); });
  indicator = btnRewardAds->Add<eng::Node>("indicator");
  indicator->FillParent();
  auto* veil = indicator->Add<eng::ui::Image>("imgVeil", eng::LoadSprite("Sprites/UI/button_gray"));
  veil->FillParent();
  veil->color = eng::Color(255, 255, 255, 220);
  auto* ring = indicator->Add<eng::ui::Image>("spinner", eng::LoadSprite("Sprites/Icons/spinner"));
  ring->size = {64, 64};
  spinner_ = ring;
  indicator->SetActive(false);

  // Sits at the same position and size as the video button, so at most one of the two may be
  // active; OnCreated decides which.
  btnRetryFree = AddButton(panel, "btnRetryFree", loc.Get("Tournament_RetryFree"), ButtonStyle::Primary, {0, -190},
                           {400, 110});
  btnRetryFree->AddListener([this] { OnClickRetryFree(); });
  btnRetryFree->SetActive(false);
  SetupAnimations(this, kCloseState);
  anim = GetAnimator();
}

void TournamentShopPopup::OnCreated() {
  LumPopup::OnCreated();
  const std::shared_ptr<proto::TournamentModel>& data = GameData::Instance()->tournamentData;
  // Without tournament data neither button is shown. With data exactly one is: retryAdsEnabled
  // false gives the free button.
  const bool byVideo = data && data->retryAdsEnabled;
  btnRewardAds->SetActive(byVideo);
  btnRetryFree->SetActive(data && !byVideo);
  // Sets the spinner for the current ad state; the subscription below then covers a video that
  // finishes loading while the popup is open.
  indicator->SetActive(!AdsManager::Instance()->IsRewardVideoLoaded());
  eng::NodeRef<TournamentShopPopup> self(this);
  adLoaded_ = AdsManager::OnRewardAdLoaded.Subscribe([self] {
    if (TournamentShopPopup* popup = self.Get()) popup->indicator->SetActive(false);
  });
}

void TournamentShopPopup::OnDestroyed() {
  // An id of 0 means no subscription, so resetting it keeps a repeated call from unsubscribing
  // twice.
  if (adLoaded_) AdsManager::OnRewardAdLoaded.Unsubscribe(adLoaded_);
  adLoaded_ = 0;
  LumPopup::OnDestroyed();
}

void TournamentShopPopup::Update(float dt) {
  // Scaling by dt keeps one turn per second at any frame rate: a 0.05 s frame turns it 18 degrees.
  // The hierarchy check also skips the work when the parent button is hidden.
  if (spinner_ && indicator->ActiveInHierarchy()) spinner_->rotation -= kSpinDegreesPerSecond * dt;
}

void TournamentShopPopup::OnClickRewardAds() {
  indicator->SetActive(true);
  if (auto gray = SpritePool::Instance()->buttonGray) btnRewardAds->sprite = gray;
  eng::NodeRef<TournamentShopPopup> self(this);
  AdsManager::Instance()->ShowRewardVideo(
      [self] {
        Analytics::LogEvent("Reward_Tournament_Retry");
        if (TournamentShopPopup* popup = self.Get()) popup->PlayAgain();
      },
      nullptr, "Tournament_Retry");
}

void TournamentShopPopup::OnClickRetryFree() {
  // Blocks a second tap while the request is pending; the failure branch in PlayAgain enables the
  // button again.
  btnRetryFree->interactable = false;
  PlayAgain();
}

void TournamentShopPopup::PlayAgain() {
  Indicator::Instance()->Show(true);
  eng::NodeRef<TournamentShopPopup> self(this);
  NetworkManager::Instance()->TournamentPlayAgain([self](bool ok) {
    // Runs before the result is examined, so the shared indicator shown above is hidden on success
    // and failure alike.
    Indicator::Instance()->Hide();
    if (ok) {
      Indicator::Instance()->FadeScene(Define::SCENE_TOURNAMENT);
      return;
    }
    eng::LogError("TournamentShopPopup: the retry was refused or did not arrive; the popup stays");
    if (TournamentShopPopup* popup = self.Get()) popup->btnRetryFree->interactable = true;
  });
}

void TournamentShopPopup::OnClickClose() {
  if (anim) {
    anim->Play(kCloseState);
  } else {
    Close();
  }
}
