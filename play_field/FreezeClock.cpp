/*
 * Builds a small clock panel and the three clips that show, pulse and hide it. The constructor
 * puts the clips on this node's animator, and their tracks reach the panel by its child name
 * "Clock", so that name and the tracks have to change together.
 */
#include "play_field/FreezeClock.h"

#include "engine/ui/image.h"
#include "shell/PopupKit.h"

namespace {
eng::AnimationClip ClockOpenClip() {
  eng::AnimationClip clip;
  clip.name = FreezeClock::kClockOpen;
  clip.length = 0.35f;
  clip.Track("Clock", eng::AnimProperty::Active, {{0, 1}});
  clip.Track("Clock", eng::AnimProperty::Scale, {{0, 0.2f}, {0.22f, 1.15f}, {0.35f, 1}});
  clip.Track("Clock", eng::AnimProperty::Alpha, {{0, 0}, {0.15f, 1}});
  return clip;
}

// The last seconds: the clock throbs and reddens until the freeze ends.
eng::AnimationClip Clock5SecClip() {
  eng::AnimationClip clip;
  clip.name = FreezeClock::kClock5Sec;
  clip.length = 0.5f;
  clip.loop = true;
  // Active and alpha are keyed again here, so the throb shows a full clock whichever state ran
  // before.
  clip.Track("Clock", eng::AnimProperty::Active, {{0, 1}});
  clip.Track("Clock", eng::AnimProperty::Alpha, {{0, 1}});
  clip.Track("Clock", eng::AnimProperty::Scale, {{0, 1}, {0.15f, 1.14f}, {0.5f, 1}});
  return clip;
}

eng::AnimationClip ClockCloseClip() {
  eng::AnimationClip clip;
  clip.name = FreezeClock::kClockClose;
  clip.length = 0.3f;
  clip.Track("Clock", eng::AnimProperty::Scale, {{0, 1}, {0.1f, 1.1f}, {0.3f, 0.2f}});
  clip.Track("Clock", eng::AnimProperty::Alpha, {{0, 1}, {0.3f, 0}});
  // The extra key at 0.299 holds the clock active through the shrink and fade; it goes off at the
  // last key.
  clip.Track("Clock", eng::AnimProperty::Active, {{0, 1}, {0.299f, 1}, {0.3f, 0}});
  return clip;
}
}  // namespace

FreezeClock::FreezeClock() : eng::Node("FreezeClock") {
  size = {0, 0};
  auto* clock = Add<eng::ui::Image>("Clock");
  clock->SetSprite("Sprites/UI/panel");
  clock->color = eng::Color::Hex(0xd6f3ff);
  clock->size = {150, 66};
  auto* frost = PopupKit::AddIcon(clock, "imgFrost", "Sprites/Icons/freeze", {-56, 22}, {40, 40});
  frost->rotation = -15;
  txtFreezeTime = PopupKit::AddLabel(clock, "txtFreezeTime", "15.<Size=20>00</Size>", 40, {6, -1}, {134, 56},
                                     eng::Color::Hex(0x1b4f8a));
  // Only the face is switched off, not the node that carries the animator, and Clock Open turns
  // the face on.
  clock->SetActive(false);
  objClock = clock;
  animFreeze = EnsureAnimator();
  animFreeze->AddState(ClockOpenClip());
  animFreeze->AddState(Clock5SecClip());
  animFreeze->AddState(ClockCloseClip());
}
