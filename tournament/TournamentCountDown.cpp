/*
 * Builds the countdown popup in its constructor: the nodes first, then one clip that animates them
 * all and raises the Close event at its end. The clip's tracks name their nodes by string, so a
 * name given to AddLabel or AddIcon must match the one used in the clip. The four marks share one
 * spot and take turns through their alpha.
 */
#include "tournament/TournamentCountDown.h"

#include <string>

#include "engine/animator.h"
#include "engine/localization.h"
#include "shell/PopupKit.h"

namespace {
// Each mark pops in at its second, holds, and fades while the next one comes.
void AddMark(eng::AnimationClip& clip, const std::string& path, float at, float hold) {
  // The paired keys hold alpha at 0 until `at`, then raise it within 0.01 s. "3" is gone by 0.95
  // s, before "2" comes at 1.0, and the last mark by 3.55 s, inside the 3.6 s clip.
  clip.Track(path, eng::AnimProperty::Alpha, {{0, 0}, {at, 0}, {at + 0.01f, 1}, {at + hold, 1}, {at + hold + 0.2f, 0}})
      .Track(path, eng::AnimProperty::Scale, {{0, 2.2f}, {at, 2.2f}, {at + 0.25f, 0.92f}, {at + 0.35f, 1}, {at + hold + 0.2f, 0.8f}});
}
}  // namespace

TournamentCountDown::TournamentCountDown() : LumPopup("TournamentCountDown") {
  using namespace PopupKit;
  AddBackdrop(this, 110);
  auto* ring = AddIcon(this, "imgGlow", "Sprites/Icons/glow", {0, 80}, {520, 520});
  ring->color = {120, 170, 255, 200};
  AddLabel(this, "txtReady", eng::Loc().Get("TournamentRound_GetReady"), 44, {0, 330}, {640, 60}, kTextLight);
  const char* marks[] = {"3", "2", "1"};
  for (int i = 0; i < 3; ++i) {
    auto* mark = AddLabel(this, std::string("txtCount") + marks[i], marks[i], 220, {0, 80}, {400, 260}, kTextLight);
    // Hidden from the start, so the marks do not show together before the clip sets their alpha.
    mark->alpha = 0;
  }
  auto* go = AddLabel(this, "txtGo", eng::Loc().Get("TournamentRound_Go"), 150, {0, 80}, {640, 200}, eng::Color::Hex(0xffd34d));
  go->alpha = 0;

  eng::AnimationClip clip;
  clip.name = kState;
  clip.length = kLength;
  AddMark(clip, "txtCount3", 0.0f, 0.75f);
  AddMark(clip, "txtCount2", 1.0f, 0.75f);
  AddMark(clip, "txtCount1", 2.0f, 0.75f);
  AddMark(clip, "txtGo", 3.0f, 0.35f);
  clip.Track("txtReady", eng::AnimProperty::Alpha, {{0, 0}, {0.2f, 1}, {3.0f, 1}, {3.2f, 0}})
      .Track("imgGlow", eng::AnimProperty::Alpha, {{0, 0}, {0.3f, 0.8f}, {3.2f, 0.8f}, {kLength, 0}})
      .Track(kBackdropName, eng::AnimProperty::Alpha, {{0, 1}, {3.3f, 1}, {kLength, 0}})
      .Event(kLength, "Close");
  eng::Animator* animator = EnsureAnimator();
  animator->AddState(clip);
  animator->Play(kState);
}
