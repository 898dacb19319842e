/*
 * Builds the rating popup in code and handles its taps. A star tap stores the rating, reveals the
 * submit button and plays the matching star state. Submitting closes the popup, and a full rating
 * also starts the native review flow. The listeners hold a plain pointer to the popup whose child
 * nodes they sit on.
 */
#include "services/ReviewPopup.h"

#include <algorithm>
#include <string>

#include "engine/localization.h"
#include "engine/sprite.h"
#include "engine/tween.h"
#include "player/Define.h"
#include "services/LumNative.h"
#include "shell/PopupKit.h"

namespace {
constexpr float kStarSize = 96;
constexpr float kStarGap = 108;
constexpr float kStarClipLength = 0.45f;

// Centres the row on x = 0: with five stars, index 0 lands at -216, index 2 at 0 and index 4 at
// 216.
float StarX(int index) { return (index - (ReviewPopup::kStars - 1) * 0.5f) * kStarGap; }

// Lights stars 1..n, each popping a little after the one before it.
eng::AnimationClip StarClip(int n) {
  eng::AnimationClip clip;
  clip.name = ReviewPopup::StarState(n);
  clip.length = kStarClipLength;
  for (int i = 1; i <= ReviewPopup::kStars; ++i) {
    const std::string path = "btnStar" + std::to_string(i);
    // Each clip sets every star, lit or not, so going from four stars to two also switches off
    // stars 3 and 4 and resets their scale.
    const bool on = i <= n;
    clip.Track(path + "/imgOn", eng::AnimProperty::Active, {{0, on ? 1.0f : 0.0f}});
    if (!on) {
      clip.Track(path, eng::AnimProperty::Scale, {{0, 1}});
      continue;
    }
    // Each star starts 0.05 s after the one before: star 3 holds until 0.10, peaks at 0.22 and is
    // back to normal size at 0.36.
    const float t = 0.05f * (i - 1);
    clip.Track(path, eng::AnimProperty::Scale, {{0, 1}, {t, 1}, {t + 0.12f, 1.25f}, {t + 0.26f, 1}});
  }
  return clip;
}
}  // namespace

ReviewPopup::ReviewPopup() : LumPopup("ReviewPopup") { FillParent(); }

std::string ReviewPopup::StarState(int stars) { return "Review Stars " + std::to_string(stars); }

std::unique_ptr<ReviewPopup> ReviewPopup::BuildTemplate() {
  auto popup = std::make_unique<ReviewPopup>();
  // Stays valid after the return, because moving the unique_ptr does not move the popup itself.
  ReviewPopup* self = popup.get();
  PopupKit::AddBackdrop(self);
  eng::Node* panel = PopupKit::AddPanel(self, {640, 660});
  PopupKit::AddTitle(panel, eng::Loc().Get("Review_Title"));
  PopupKit::AddCloseButton(panel)->AddListener([self] { self->OnClickClose(); });
  PopupKit::AddIcon(panel, "imgLogo", "Sprites/UI/logo", {0, 150}, {300, 130});
  PopupKit::AddLabel(panel, "txtMessage", eng::Loc().Get("Review_Desc"), PopupKit::kBodySize, {0, 30}, {540, 100});

  // The stars: an empty face with the lit face on top, lit by the "Review Stars N" states.
  auto* stars = panel->Add<eng::Node>("Stars");
  stars->size = {kStarGap * kStars, kStarSize + 20};
  stars->position = {0, -85};
  for (int i = 1; i <= kStars; ++i) {
    auto* button = stars->Add<eng::ui::Button>("btnStar" + std::to_string(i), eng::LoadSprite("Sprites/Icons/star_empty"));
    button->size = {kStarSize, kStarSize};
    button->position = {StarX(i - 1), 0};
    button->preserveAspect = true;
    auto* on = PopupKit::AddIcon(button, "imgOn", "Sprites/Icons/star", {}, {kStarSize, kStarSize});
    on->SetActive(false);
    button->AddListener([self, i] { self->OnClickStar(i); });
  }
  self->animStar = stars->EnsureAnimator();
  for (int n = 1; n <= kStars; ++n) self->animStar->AddState(StarClip(n));

  // A hint at the fifth star, bobbing towards it.
  auto* finger = PopupKit::AddIcon(panel, "finger", "Sprites/Icons/finger", {StarX(kStars - 1) + 34, -170}, {96, 96});
  // Swings to the offset and back, half a second each way, without end.
  eng::tween::Move(finger, finger->position + eng::Vec2{-10, 22}, 0.5f)
      ->SetEase(eng::Ease::InOutSine)
      .SetLoops(-1, eng::LoopType::Yoyo);
  self->finger = finger;

  self->btnSubmit = PopupKit::AddButton(panel, "btnSubmit", eng::Loc().Get("Review_Submit"),
                                        PopupKit::ButtonStyle::Primary, {0, -240});
  self->btnSubmit->AddListener([self] { self->OnClickYes(); });
  // Hidden until OnClickStar runs, so a rating has been chosen before the player can submit.
  self->btnSubmit->SetActive(false);

  PopupKit::SetupAnimations(self, kCloseState);
  self->animPopup = self->GetAnimator();
  return popup;
}

void ReviewPopup::OnClickStar(int stars) {
  star = std::clamp(stars, 1, kStars);
  // The hint goes away at the top rating and is not shown again if the player then picks fewer
  // stars.
  if (star == kStars && finger) finger->SetActive(false);
  if (btnSubmit) btnSubmit->SetActive(true);
  if (animStar) animStar->Play(StarState(star));
}

void ReviewPopup::OnClickYes() {
  // A further tap after closing must not start the review flow a second time.
  if (isClosed) return;
  // Lower ratings skip the flow and simply close the popup.
  if (star == kStars) {
    // The flow outlives the popup; the store page is the fallback when it fails.
    LumNative::Instance()->ShowNativeReview([](bool success) {
      if (!success) LumNative::Instance()->OpenUrl(Define::Settings().storePageLink);
    });
  }
  Close();
}

void ReviewPopup::OnClickClose() {
  if (isClosed) return;
  // Without an animator there is no closing state to play, so the popup closes at once.
  if (!animPopup) {
    Close();
    return;
  }
  animPopup->Play(kCloseState);
}
