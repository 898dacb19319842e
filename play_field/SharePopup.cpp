/*
 * Shows the reward for a new highest number and pays it at most once. The opener creates the
 * popup, then calls SetMaxNumber, which fixes the picture and the amount, and SetCoinObject, which
 * says where the coins fly. The plain claim and the video claim both end in PayOut, and isClose,
 * set just before it, shuts out the other path. PayOut plays the closing clip, while a separate
 * timer closes the popup itself.
 */
#include "play_field/SharePopup.h"

#include <algorithm>
#include <bit>

#include "engine/localization.h"
#include "engine/tween.h"
#include "play_field/EffectManager.h"
#include "play_field/EndlessFlow.h"
#include "shell/LumAnimation.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "shell/PopupKit.h"
#include "shell/SpritePool.h"

namespace {
constexpr const char* kShareClose = "Popup - Share Close";

// The panel sinks away while the coins fly; the popup itself closes on its own timer.
eng::AnimationClip ShareCloseClip() {
  eng::AnimationClip clip;
  clip.name = kShareClose;
  clip.length = 0.6f;
  clip.Track("Panel", eng::AnimProperty::Scale, {{0, 1}, {0.15f, 1.06f}, {0.6f, 0.0f}});
  clip.Track("Panel", eng::AnimProperty::Alpha, {{0, 1}, {0.35f, 1}, {0.6f, 0}});
  clip.Track("imgDim", eng::AnimProperty::Alpha, {{0, 1}, {0.6f, 0}});
  return clip;
}

// Replaces the first "{0}" only; a pattern without one comes back unchanged.
std::string Format1(std::string pattern, const std::string& value) {
  auto at = pattern.find("{0}");
  if (at != std::string::npos) pattern.replace(at, 3, value);
  return pattern;
}
}  // namespace

int SharePopup::RewardFor(int number) {
  // Numbers below 2, negative ones included, leave here, before the cast to unsigned could turn
  // them into huge values.
  if (number < 2) return 0;
  // For a power of two this is the exponent: 1024 has a bit width of 11, so power is 10 and the
  // reward 10 * 10 - 90 = 10. 512 gives 0, and 32768 would give 60 but is capped at 50.
  const int power = std::bit_width(static_cast<unsigned>(number)) - 1;
  return std::max(0, std::min(10 * power - 90, 50));
}

SharePopup::SharePopup() : LumPopup("SharePopup") {
  using namespace PopupKit;
  AddBackdrop(this, 200);
  eng::Node* panel = AddPanel(this, {640, 900});
  AddTitle(panel, eng::Loc().Get("Share_Title"));

  // Celebration: a slowly turning glow and sparks around the block.
  auto* glow = AddIcon(panel, "particleGlow", "Sprites/Icons/glow", {0, 180}, {420, 420});
  glow->color = eng::Color(255, 220, 120, 220);
  eng::tween::Rotate(glow, -360.0f, 12.0f)->SetEase(eng::Ease::Linear).SetLoops(-1);
  particles.push_back(glow);
  const eng::Vec2 sparks[] = {{-190, 290}, {200, 250}, {-170, 70}, {180, 60}};
  for (size_t i = 0; i < std::size(sparks); ++i) {
    auto* s = AddIcon(panel, "particleSpark" + std::to_string(i), "Sprites/Icons/spark", sparks[i], {64, 64});
    // The delay grows by 0.3 seconds per spark, so the four pulse one after another instead of
    // together.
    eng::tween::PunchScale(s, {0.35f, 0.35f}, 1.2f, 4)->SetLoops(-1).SetDelay(0.3f * i);
    particles.push_back(s);
  }
  imgBlock = AddIcon(panel, "imgBlock", "Sprites/Blocks/block_1024", {0, 180}, {220, 220});
  txtNumber = AddLabel(imgBlock, "txtNumber", "", 60, {0, 0}, {200, 90}, kTextLight);
  txtNumber->SetActive(false);
  txtChallenge = AddLabel(panel, "txtChallenge", "", 36, {0, 10}, {560, 100});
  txtChallenge->wrap = true;

  auto* row = panel->Add<eng::Node>("RewardRow");
  row->position = {0, -85};
  row->size = {300, 70};
  iconRewardCoin = AddIcon(row, "iconRewardCoin", "Sprites/Icons/coin", {-40, 0}, {64, 64});
  txtRewardCoin = AddLabel(row, "txtRewardCoin", "x10", 46, {40, 0}, {140, 64});

  btnClaim = AddButton(panel, "btnClaim", eng::Loc().Get("Reward_Claim"), ButtonStyle::Secondary, {-140, -215},
                       {250, 110});
  btnClaim->AddListener([this] { OnClickYes(); });
  btnClaimTriple = AddButton(panel, "btnClaimTriple", "", ButtonStyle::Primary, {140, -215}, {250, 110});
  btnClaimTriple->AddListener([this] { OnClickTripleCoin(); });
  AddIcon(btnClaimTriple, "imgVideo", "Sprites/Icons/video", {-80, 4}, {54, 54});
  AddIcon(btnClaimTriple, "imgTripleCoin", "Sprites/Icons/coin", {-25, 4}, {44, 44});
  txtTripleRewardCoin = AddLabel(btnClaimTriple, "txtTripleRewardCoin", "x30", 38, {50, 4}, {110, 60}, kTextLight);

  auto* share = AddButton(panel, "btnShare", eng::Loc().Get("Endless_Share"), ButtonStyle::Blue, {0, -345},
                          {320, 92}, ButtonExtras{"Sprites/Icons/share", "", 34});
  share->AddListener([this] { OnClickShare(); });

  SetupAnimations(this, "");
  // PayOut plays this clip by name, so it has to be registered before a claim can be made.
  EnsureAnimator()->AddState(ShareCloseClip());
}

void SharePopup::SetCoinObject(eng::ui::Text* coinText, eng::Node* icon) {
  // Both nodes belong to the scene, not to the popup, so they are held as references that are
  // looked up again at payout.
  txtCoin = eng::NodeRef<eng::ui::Text>(coinText);
  iconCoin = eng::NodeRef<eng::Node>(icon);
}

void SharePopup::SetMaxNumber(int number) {
  txtChallenge->SetText(Format1(eng::Loc().Get("Challenge2048"), std::to_string(number)));
  // The block picture exactly as a block shows it: the numbered face below 2^20, else the black
  // face with the number of millions.
  constexpr int kMillion = 1 << 20;
  if (number < kMillion) {
    imgBlock->sprite = SpritePool::Instance()->BlockSprite(number);
    txtNumber->SetActive(false);
  } else {
    imgBlock->sprite = SpritePool::Instance()->blockBlack;
    // Integer division gives the label: 2^20 shows "1M" and 2^21 shows "2M".
    txtNumber->SetText(std::to_string(number / kMillion) + "M");
    txtNumber->SetActive(true);
  }
  // Kept in the member so that the labels and both payouts use one amount: for 1024 they show x10
  // and x30.
  rewardCoin = RewardFor(number);
  txtRewardCoin->SetText("x" + std::to_string(rewardCoin));
  txtTripleRewardCoin->SetText("x" + std::to_string(rewardCoin * 3));
}

void SharePopup::SetClaimsInteractable(bool on) {
  btnClaim->interactable = on;
  btnClaimTriple->interactable = on;
}

void SharePopup::PayOut(int coins) {
  GameData* data = GameData::Instance();
  // The coins are credited before anything is animated, so the counter below runs up to the new
  // total and the reward does not depend on the animation finishing.
  data->AddCoin(coins);
  if (eng::ui::Text* counter = txtCoin.Get()) LumAnimation::Instance()->AnimateFromShown(counter, data->Coin(), 0.2f, 1.0f);
  EndlessFlow::PlaySound("Many Coins", this, 1.0f);
  // The coins fly in the layer beside the popup, so they outlive it.
  EffectManager::ShowCoinBurst(Parent() ? Parent() : this, iconCoin.Get(), iconRewardCoin->WorldPosition(), 10, 0.2f);
  for (eng::Node* p : particles) p->SetActive(false);
  GetAnimator()->Play(kShareClose);
}

void SharePopup::OnClickYes() {
  if (isClose || isClosed) return;
  // Set before paying: a second tap, the back button or a late video reward then finds the claim
  // already taken.
  isClose = true;
  SetClaimsInteractable(false);
  PayOut(rewardCoin);
  eng::NodeRef<SharePopup> self(this);
  // 1.6 seconds outlast the 0.6 second closing clip, so the panel has vanished by the time the
  // popup closes.
  Invoke(1.6f, [self] {
    if (SharePopup* me = self.Get()) me->Close();
  });
}

void SharePopup::OnClickTripleCoin() {
  if (isClose || isClosed) return;
  // Only the buttons are locked here. isClose stays false because nothing has been earned until
  // the video reports its reward.
  SetClaimsInteractable(false);
  eng::NodeRef<SharePopup> self(this);
  // The buttons come back after a second unless the reward was paid meanwhile.
  Invoke(1.0f, [self] {
    SharePopup* me = self.Get();
    if (me && !me->isClose) me->SetClaimsInteractable(true);
  });
  EndlessFlow::RewardVideo(this, "HighNumber_X3", [self] {
    SharePopup* me = self.Get();
    // The plain claim may have been taken while the video ran, through the back button for
    // instance; the triple reward is then dropped.
    if (!me || me->isClose) return;
    me->isClose = true;
    me->SetClaimsInteractable(false);
    me->PayOut(me->rewardCoin * 3);
    me->Invoke(2.0f, [self] {
      if (SharePopup* m = self.Get()) m->Close();
    });
    EndlessFlow::LogEvent("Reward_ShareX3");
  });
}

void SharePopup::OnClickShare() {
  // Sharing neither pays nor closes, so the reward can still be claimed afterwards.
  if (isClose || isClosed) return;
  EndlessFlow::ShareText(eng::Loc().Get("App_Name") + " : " + EndlessFlow::DownloadLink());
  EndlessFlow::LogEvent("Share_SharePopup");
}
