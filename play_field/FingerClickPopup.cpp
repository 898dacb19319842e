/*
 * Shows a looping tap hint over the board: a finger that bobs, a ring that pulses under its tip
 * and a line of text on a dark pill. Everything is built and set in motion in the constructor, and
 * nothing here ends the loops.
 */
#include "play_field/FingerClickPopup.h"

#include "engine/localization.h"
#include "engine/tween.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "shell/PopupKit.h"

namespace {
// Over the lower middle of the board, where the first block is dropped.
constexpr eng::Vec2 kFingerAt{36, -190};
constexpr eng::Vec2 kHintAt{0, -360};
}  // namespace

FingerClickPopup::FingerClickPopup() : LumPopup("FingerClickPopup") {
  // A soft ring under the fingertip pulses with each tap.
  eng::ui::Image* ring = PopupKit::AddIcon(this, "imgTapRing", "Sprites/Icons/glow", kFingerAt + eng::Vec2{-30, 44}, {120, 120});
  ring->color = eng::Color(255, 255, 255, 150);
  // Yoyo plays each loop backwards after the forward run, so the ring swells from 120 to 162 units
  // and returns in 1.1 s. The finger's tween has the same duration and easing, which keeps the two
  // in step.
  eng::tween::Scale(ring, {1.35f, 1.35f}, 0.55f)->SetEase(eng::Ease::InOutSine).SetLoops(-1, eng::LoopType::Yoyo);

  eng::ui::Image* finger = PopupKit::AddIcon(this, "imgFinger", "Sprites/Icons/finger", kFingerAt, {130, 130});
  eng::tween::Move(finger, kFingerAt + eng::Vec2{0, 26}, 0.55f)->SetEase(eng::Ease::InOutSine).SetLoops(-1, eng::LoopType::Yoyo);
  imgFinger = finger;

  eng::ui::Image* pill = PopupKit::AddIcon(this, "imgHintBack", "Sprites/UI/panel_dark", kHintAt, {560, 84});
  pill->preserveAspect = false;
  pill->color = eng::Color(255, 255, 255, 225);
  eng::ui::Text* hint = PopupKit::AddLabel(pill, "txtHint", eng::Loc().Get("Endless_FingerHint"), 34, {0, 0}, {520, 64},
                                           PopupKit::kTextLight);
  hint->raycastTarget = false;
  txtHint = hint;
}
