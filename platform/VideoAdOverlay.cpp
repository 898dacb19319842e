/*
 * Builds a full-screen fake advert out of UI nodes and runs its clock. The constructor builds the
 * whole tree, and Update then adds real frame time to elapsed_, from which the hopping blocks, the
 * progress bar and the countdown are all derived. When elapsed_ reaches duration_, ShowRewarded
 * switches the texts and pays once. OnClickClose works before or after that point and removes the
 * overlay, so the owner learns of a reward only through onRewarded, never from the closing itself.
 */
#include "platform/VideoAdOverlay.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/engine.h"
#include "engine/localization.h"
#include "engine/sprite.h"
#include "engine/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/fill_bar.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

namespace {
constexpr eng::Color kInk = eng::Color::Hex(0x0b0f22);
constexpr eng::Color kGold = eng::Color::Hex(0xffc94a);
constexpr eng::Color kSoft = eng::Color::Hex(0xc9d0f0);

eng::ui::Text* AddText(eng::Node* parent, const std::string& name, const std::string& text, int size, eng::Vec2 pos,
                       eng::Vec2 box, eng::Color color) {
  auto* t = parent->Add<eng::ui::Text>(name, text, size);
  t->position = pos;
  t->size = box;
  t->color = color;
  t->autoShrink = true;
  return t;
}

// The overlay's texts from the app's table; a table without them (tests) gives the English.
std::string Say(const char* term, const char* english) {
  return eng::Loc().Has(term) ? eng::Loc().Get(term) : std::string(english);
}

// Puts the seconds in place of the first "{0}": 4 gives "Reward in 4 s" in English. A translation
// without the mark is shown as it stands.
std::string Countdown(int seconds) {
  std::string text = Say("VideoAd_Countdown", "Reward in {0} s");
  if (size_t at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, std::to_string(seconds));
  return text;
}
}  // namespace

// The floor of 0.1 s keeps a zero or negative duration from reaching the division in Update.
VideoAdOverlay::VideoAdOverlay(float duration) : eng::Node("VideoAdOverlay"), duration_(std::max(0.1f, duration)) {
  FillParent();
  Build();
}

void VideoAdOverlay::Build() {
  // Opaque and modal: the game below neither shows nor reacts.
  auto* screen = Add<eng::ui::Image>("imgScreen");
  screen->FillParent();
  screen->color = kInk;
  screen->raycastTarget = true;

  // The "video": a bright card with the game's pieces moving on it.
  stage_ = Add<eng::ui::Image>("Video", eng::LoadSprite("Sprites/UI/background"));
  stage_->size = {750, 1000};
  stage_->position = {0, 10};
  auto* logo = stage_->Add<eng::ui::Image>("imgLogo", eng::LoadSprite("Sprites/UI/logo"));
  logo->size = {520, 260};
  logo->position = {0, 290};
  logo->preserveAspect = true;
  // Unscaled, like the countdown, so the logo keeps pulsing if the game's time scale is zero.
  eng::tween::Scale(logo, {1.06f, 1.06f}, 0.6f)->SetEase(eng::Ease::InOutSine).SetLoops(-1, eng::LoopType::Yoyo).SetUnscaled();
  static const char* kFaces[4] = {"Sprites/Blocks/block_2", "Sprites/Blocks/block_4", "Sprites/Blocks/block_8",
                                  "Sprites/Blocks/block_16"};
  for (int i = 0; i < 4; ++i) {
    blocks_[i] = stage_->Add<eng::ui::Image>("imgBlock" + std::to_string(i), eng::LoadSprite(kFaces[i]));
    blocks_[i]->size = {128, 128};
    // Centres at -225, -75, 75 and 225: the row is centred on the stage, with gaps of 22 between
    // blocks 128 wide.
    blocks_[i]->position = {-225.0f + 150.0f * i, -10};
  }
  AddText(stage_, "txtHeadline", Say("VideoAd_Headline", "Drop. Merge. Score!"), 56, {0, -200}, {660, 80}, eng::Color::White());
  AddText(stage_, "txtTagline", Say("VideoAd_Tagline", "Play Voltara - free"), 36, {0, -270}, {600, 60}, kSoft);

  // Top bar: the ad tag, the countdown and the close button.
  auto* tag = Add<eng::ui::Image>("imgAdTag", eng::LoadSprite("Sprites/UI/button_gray"));
  tag->SetAnchors({0, 1}, {0, 1});
  tag->size = {96, 56};
  tag->position = {74, -58};
  AddText(tag, "txtAd", Say("VideoAd_Tag", "Ad"), 30, {0, 2}, {80, 48}, eng::Color::White());

  auto* pill = Add<eng::ui::Image>("imgCountdown", eng::LoadSprite("Sprites/UI/panel_dark"));
  pill->SetAnchors({0.5f, 1}, {0.5f, 1});
  pill->size = {420, 72};
  pill->position = {0, -58};
  txtCountdown_ = AddText(pill, "txtCountdown", "", 32, {24, 0}, {320, 56}, eng::Color::White());
  auto* clock = pill->Add<eng::ui::Image>("imgClock", eng::LoadSprite("Sprites/Icons/clock"));
  clock->size = {44, 44};
  clock->position = {-172, 0};
  clock->preserveAspect = true;

  btnClose_ = Add<eng::ui::Button>("btnClose", eng::LoadSprite("Sprites/Icons/close"));
  btnClose_->SetAnchors({1, 1}, {1, 1});
  btnClose_->size = {84, 84};
  btnClose_->position = {-62, -58};
  btnClose_->preserveAspect = true;
  btnClose_->AddListener([this] { OnClickClose(); });

  txtHint_ = AddText(this, "txtHint", Say("VideoAd_HintEarly", "Close now and you get no reward"), 28, {0, 0}, {640, 44}, kSoft);
  txtHint_->SetAnchors({0.5f, 1}, {0.5f, 1});
  txtHint_->position = {0, -125};

  // Bottom: progress of the video and its link.
  progress_ = Add<eng::ui::FillBar>("barProgress");
  progress_->SetAnchors({0.5f, 0}, {0.5f, 0});
  progress_->size = {660, 28};
  progress_->position = {0, 150};
  progress_->SetSprites(eng::LoadSprite("Sprites/UI/bar_bg"), eng::LoadSprite("Sprites/UI/bar_fill"));
  progress_->SetColors(eng::Color::White(), eng::Color::White());
  progress_->SetValue(0);

  auto* learn = Add<eng::ui::Button>("btnLearnMore", eng::LoadSprite("Sprites/UI/button_blue"));
  learn->SetAnchors({0.5f, 0}, {0.5f, 0});
  learn->size = {360, 92};
  learn->position = {0, 72};
  eng::ui::Text* label = learn->SetLabel(Say("VideoAd_LearnMore", "Learn more"), 36);
  label->color = eng::Color::White();
  // onClicked is looked up at the tap, so the owner can set it after construction. The video runs
  // on and no reward depends on this button.
  learn->AddListener([this] {
    if (onClicked) onClicked();
  });

  // Fills the countdown, which was created empty, before the first frame is drawn.
  Update(0);
}

// Last among its siblings, the layer lies over nodes added to the same parent before it.
void VideoAdOverlay::Start() { SetAsLastSibling(); }

float VideoAdOverlay::Remaining() const { return std::max(0.0f, duration_ - elapsed_); }

void VideoAdOverlay::Update(float /*dt*/) {
  // The frame's dt is ignored in favour of unscaled time, so slowing or stopping the game does not
  // stretch the advert.
  if (IsLive() && eng::Engine::Exists()) elapsed_ += eng::Engine::Get().UnscaledDeltaTime();
  const float t = elapsed_;
  // The pieces hop in turn, like a short gameplay loop.
  for (int i = 0; i < 4; ++i) {
    if (!blocks_[i]) continue;
    // Each block runs 0.7 rad, about 0.22 s, behind its left neighbour. The negative half of the
    // sine is cut to 0, so a block rests at -10 for half of each cycle of about 2 s.
    float phase = t * 3.2f - i * 0.7f;
    blocks_[i]->position.y = -10 + std::max(0.0f, std::sin(phase)) * 46.0f;
    blocks_[i]->rotation = std::sin(phase * 0.5f) * 4.0f;
  }
  progress_->SetValue(std::min(1.0f, elapsed_ / duration_));
  if (!rewarded_) {
    int seconds = static_cast<int>(std::ceil(Remaining()));
    // Rounded up, so 4.2 s left reads 5. The minimum of 1 keeps "0" off the screen; at the end
    // ShowRewarded replaces the text in the same frame.
    txtCountdown_->SetText(Countdown(std::max(1, seconds)));
    if (elapsed_ >= duration_) ShowRewarded();
  }
}

void VideoAdOverlay::ShowRewarded() {
  // Set before the callback: Update tests this flag, so the reward is paid once and the countdown
  // no longer overwrites the text.
  rewarded_ = true;
  txtCountdown_->SetText(Say("VideoAd_Earned", "Reward earned!"));
  txtCountdown_->color = kGold;
  txtHint_->SetText(Say("VideoAd_HintDone", "Tap the close button to go back to the game"));
  eng::tween::PunchScale(btnClose_, {0.25f, 0.25f}, 0.5f)->SetUnscaled();
  if (onRewarded) onRewarded();
}

void VideoAdOverlay::OnClickClose() {
  // A second tap, or a console call after a tap, must not report the closing twice.
  if (closed_) return;
  closed_ = true;
  // The overlay goes first so that the game's close continuation sees the screen it restores.
  Destroy();
  if (onClosed) onClosed();
}
