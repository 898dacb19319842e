#include "stage/StageTutorialOverlay.h"

#include "engine/animator.h"
#include "engine/localization.h"
#include "shell/PopupKit.h"

std::string StageTutorialOverlay::Term(int list, int step) {
  return "Tutorial_Stage" + std::to_string(list) + "_" + std::to_string(step);
}

StageTutorialOverlay::StageTutorialOverlay(int list, int step) : LumPopup("StageTutorialOverlay"), list_(list), step_(step) {
  using namespace PopupKit;
  const bool preview = list >= 10;
  // The card sits where it covers neither the board nor the falling block: over the top bar
  // for the board hints, over the middle of the screen for the preview offers.
  const eng::Vec2 at = preview ? eng::Vec2{0, list == 10 ? -545.0f : 250.0f} : eng::Vec2{0, -505};
  auto* card = AddPanel(this, {640, 170}, at, true);
  card->alpha = 0.96f;
  AddIcon(card, "imgFinger", "Sprites/Icons/finger", {-258, 0}, {80, 80});
  AddLabel(card, "txtTutorial", eng::Loc().Get(Term(list, step)), 28, {10, 18}, {440, 110}, kTextLight)->wrap = true;
  auto* ok = AddButton(card, "btnOk", eng::Loc().Get("Stage_Ok"), ButtonStyle::Secondary, {240, -40}, {120, 64},
                       ButtonExtras{"", "", 28});
  ok->AddListener([this] { OnClickOk(); });
  if (preview) {
    auto* pointer = AddIcon(this, "imgPointer", "Sprites/Icons/finger", list == 10 ? eng::Vec2{100, -215} : eng::Vec2{345, 500},
                            {96, 96});
    eng::AnimationClip bob;
    bob.name = "Point";
    bob.length = 0.9f;
    bob.loop = true;
    bob.Track("imgPointer", eng::AnimProperty::OffsetY, {{0, 0}, {0.45f, -18}, {0.9f, 0}});
    EnsureAnimator()->AddState(bob);
    EnsureAnimator()->Play("Point");
    (void)pointer;
  }
}
