/*
 * Builds the popup that explains the piggy coin offer: a strip of pictures, a description, a note
 * on the first offer and the buttons that close it. BuildTemplate makes a new popup on each call
 * and hands over its ownership; the button listeners keep a plain pointer to that same object,
 * which moving the unique_ptr does not invalidate.
 */
#include "player/PiggyBankTutorialPopup.h"

#include "engine/localization.h"
#include "shell/PopupKit.h"

PiggyBankTutorialPopup::PiggyBankTutorialPopup() : LumPopup("PiggyBankTutorialPopup") { FillParent(); }

std::unique_ptr<PiggyBankTutorialPopup> PiggyBankTutorialPopup::BuildTemplate() {
  using namespace PopupKit;
  auto popup = std::make_unique<PiggyBankTutorialPopup>();
  PiggyBankTutorialPopup* self = popup.get();
  AddBackdrop(self);
  eng::Node* panel = AddPanel(self, {640, 760});
  AddTitle(panel, eng::Loc().Get("PiggyBank_Title"));

  // The offer told in pictures: a coin block breaks, the pig offers its coins, a video pays them.
  auto* strip = AddIcon(panel, "imgStrip", "Sprites/UI/panel_dark", {0, 150}, {560, 200});
  // Lets the plate fill the whole 560 by 200 box instead of keeping the picture's proportions.
  strip->preserveAspect = false;
  AddIcon(strip, "imgBlock", "Sprites/Blocks/block_8", {-190, 0}, {112, 112});
  AddIcon(strip, "imgBlockCoin", "Sprites/Icons/coin", {-150, 40}, {52, 52});
  AddIcon(strip, "imgArrow1", "Sprites/Icons/arrow_right", {-95, 0}, {44, 44});
  AddIcon(strip, "imgPig", "Sprites/Icons/piggy", {0, 0}, {120, 120});
  AddIcon(strip, "imgArrow2", "Sprites/Icons/arrow_right", {95, 0}, {44, 44});
  AddIcon(strip, "imgVideo", "Sprites/Icons/video", {170, 20}, {80, 80});
  // The range is literal text, so a change to the amounts the pig offers has to be repeated here
  // by hand.
  AddLabel(strip, "txtCoins", "+50~200", 28, {170, -52}, {150, 40}, kTextGold);

  AddLabel(panel, "txtDesc", eng::Loc().Get("PiggyBank_Desc"), kBodySize, {0, -55}, {540, 190});
  AddLabel(panel, "txtFirstFree", eng::Loc().Get("PiggyBank_FirstFree"), 30, {0, -195}, {540, 50}, kTextGold);
  AddButton(panel, "btnOk", eng::Loc().Get("PiggyBank_Ok"), ButtonStyle::Secondary, {0, -285}, {300, 100})
      ->AddListener([self] { self->OnClickClose(); });
  AddCloseButton(panel)->AddListener([self] { self->OnClickClose(); });
  SetupAnimations(self, "");
  return popup;
}
