/*
 * Celebrates a new best score and pays its coin reward, once. Start waits a second, then shows
 * either the claim and triple buttons or, without a reward, a plain close button. Each answer sets
 * claimed_, plays the coin clip and ends in FinishLater, which runs onClose first and closes the
 * popup a second later. The triple claim takes a detour through a reward video before it reaches
 * the same Claim.
 */
#include "play_field/TopScorePopup.h"

#include "engine/localization.h"
#include "engine/random.h"
#include "play_field/EffectManager.h"
#include "play_field/EndlessFlow.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "shell/PopupKit.h"

namespace {
constexpr const char* kChangeGold = "Change Gold";

// The reward amount pops as the coins start to fly.
eng::AnimationClip ChangeGoldClip() {
  eng::AnimationClip clip;
  clip.name = kChangeGold;
  clip.length = 0.6f;
  // Tracks find their nodes by path, so renaming RewardRow or imgTrophy in the constructor must be
  // repeated here. Both end at their starting value at 0.6, the clip's length, which leaves
  // nothing scaled or tilted.
  clip.Track("Panel/RewardRow", eng::AnimProperty::Scale, {{0, 1}, {0.15f, 1.35f}, {0.35f, 0.92f}, {0.6f, 1}});
  clip.Track("Panel/imgTrophy", eng::AnimProperty::Rotation, {{0, 0}, {0.1f, -8}, {0.3f, 8}, {0.45f, -4}, {0.6f, 0}});
  return clip;
}
}  // namespace

TopScorePopup::TopScorePopup() : LumPopup("TopScorePopup") {
  using namespace PopupKit;
  AddBackdrop(this, 190);
  eng::Node* panel = AddPanel(this, {620, 760});
  AddTitle(panel, eng::Loc().Get("TopScore_Title"));
  auto* glow = AddIcon(panel, "imgGlow", "Sprites/Icons/glow", {0, 175}, {300, 300});
  glow->color = eng::Color(255, 214, 90, 200);
  AddIcon(panel, "imgTrophy", "Sprites/Icons/trophy", {0, 175}, {180, 180});
  AddLabel(panel, "lblTopScore", eng::Loc().Get("TopScore_Desc"), 32, {0, 45}, {520, 44}, kTextMuted);
  txtScore = AddLabel(panel, "txtScore", "0", 72, {0, -20}, {540, 90}, kTextGold);

  auto* row = panel->Add<eng::Node>("RewardRow");
  row->position = {0, -110};
  row->size = {300, 70};
  AddIcon(row, "imgRewardCoin", "Sprites/Icons/coin", {-45, 0}, {60, 60});
  txtRewardCoin = AddLabel(row, "txtRewardCoin", std::to_string(kReward), 48, {40, 0}, {120, 64});

  btnClaim = AddButton(panel, "btnClaim", eng::Loc().Get("Reward_Claim"), ButtonStyle::Secondary, {-140, -250},
                       {250, 110});
  btnClaim->AddListener([this] { OnClickClaim(); });
  btnTripleClaim = AddButton(panel, "btnTripleClaim", "x3", ButtonStyle::Primary, {140, -250}, {250, 110},
                             ButtonExtras{"Sprites/Icons/video", "", 44});
  btnTripleClaim->AddListener([this] { OnClickTripleClaim(); });
  // Lies centred across the place of the two claim buttons, so Start must show either this one or
  // that pair.
  btnClose = AddButton(panel, "btnClose", eng::Loc().Get("OK"), ButtonStyle::Primary, {0, -250}, {320, 110});
  btnClose->AddListener([this] { OnClickClose(); });
  // Nothing can be pressed until the choice appears a second after the popup opens.
  btnClaim->SetActive(false);
  btnTripleClaim->SetActive(false);
  btnClose->SetActive(false);

  SetupAnimations(this, "");
  EnsureAnimator()->AddState(ChangeGoldClip());
}

// Reads the stored best score, so a new record has to be saved before the popup is created.
void TopScorePopup::OnCreated() { txtScore->SetText(Define::FormatNumber(GameData::Instance()->TopScore())); }

void TopScorePopup::Start() {
  LumPopup::Start();
  EndlessFlow::PlaySound("Best");
  // A popup without reward never shows an amount.
  if (isNonReward) txtRewardCoin->Parent()->SetActive(false);
  eng::NodeRef<TopScorePopup> self(this);
  Invoke(1.0f, [self] {
    TopScorePopup* me = self.Get();
    // A popup already answered within the first second keeps its buttons hidden.
    if (!me || me->claimed_) return;
    if (me->isNonReward) {
      me->btnClose->SetActive(true);
    } else {
      me->btnClaim->SetActive(true);
      me->btnTripleClaim->SetActive(true);
    }
  });
}

// Splits the ending in two: with 1.0 and 2.0 the caller's handler runs after one second, while
// this popup is still visible, and Close follows a second later. closeDelay must be the longer
// one, or Close would come before the handler was taken out.
void TopScorePopup::FinishLater(float delay, float closeDelay) {
  eng::NodeRef<TopScorePopup> self(this);
  Invoke(delay, [self] {
    TopScorePopup* me = self.Get();
    if (!me) return;
    std::function<void()> handler = std::move(me->onClose);
    me->onClose = nullptr;  // runs once; the later Close finds it cleared
    if (handler) handler();
  });
  Invoke(closeDelay, [self] {
    if (TopScorePopup* me = self.Get()) me->Close();
  });
}

void TopScorePopup::Claim(int coins) {
  if (claimed_ || isClosed) return;
  // Set before anything is paid, so a second press or a late video result finds it and adds no
  // coins.
  claimed_ = true;
  GetAnimator()->Play(kChangeGold);
  btnClaim->SetActive(false);
  btnTripleClaim->SetActive(false);
  GameData* data = GameData::Instance();
  // Credited before the animation and the delays, so the coins do not depend on the popup living
  // until its end.
  data->AddCoin(coins);
  txtRewardCoin->SetText(std::to_string(coins));
  // Twenty coins from random points of the screen; they live beside the popup, so closing it
  // does not cut them short.
  eng::Node* layer = Parent() ? Parent() : this;
  EffectManager::ShowCoinBurst(layer, iconCoin.Get(), {0, 0}, 20, 0.8f);
  EndlessFlow::PlaySound("Many Coins", this, 1.0f);
  FinishLater(1.0f, 2.0f);
}

void TopScorePopup::OnClickClaim() { Claim(kReward); }

void TopScorePopup::OnClickTripleClaim() {
  if (claimed_ || isClosed) return;
  eng::NodeRef<TopScorePopup> self(this);
  EndlessFlow::RewardVideo(this, "TopScore_X3", [self] {
    TopScorePopup* me = self.Get();
    // The plain claim may have been taken while the video was pending; the reward is then not paid
    // a second time.
    if (!me || me->claimed_) return;
    me->Claim(kTripleReward);
    EndlessFlow::LogEvent("Reward_TopX3");
  });
}

void TopScorePopup::OnClickClose() {
  if (claimed_ || isClosed) return;
  // Shares the flag with Claim, so closing also rules out a later claim. No coins are added on
  // this path.
  claimed_ = true;
  GetAnimator()->Play(kChangeGold);
  txtRewardCoin->SetActive(false);
  btnClose->interactable = false;
  FinishLater(1.0f, 2.0f);
}
