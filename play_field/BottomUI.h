#pragma once
// The bottom bar of every game scene: the four item buttons with their stock badges, the shop,
// the pause button with the pause panel, the sound and vibration switches, the piggy coin and the
// stage-list button (stage mode). Above the bar it holds the hint panels shown while an item mode
// is active and the freeze clock.
//
// The bar only reports taps; the game scene decides what they do. It raises the static
// notifications below (subscribed by the scene while it is enabled); the shop button and the
// hint panels' close buttons are bound by the scene layout to the scene's handlers.
#include <string>

#include "engine/animator.h"
#include "engine/event.h"
#include "engine/node.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "play_field/ItemType.h"

class FreezeClock;
class PausePopup;
class PiggyBank;

class BottomUI : public eng::Node {
 public:
  BottomUI();

  static constexpr float kHeight = 250.0f;
  static constexpr float kBadgeWidth = 62.0f;      // stock above 0
  static constexpr float kFreeBadgeWidth = 100.0f;  // "FREE"
  static constexpr const char* kPauseOn = "Pause Contents On";
  static constexpr const char* kPauseOff = "Pause Contents Off";

  static eng::Event onClickPause;
  static eng::Event onClickPauseClose;
  static eng::Event onClickStageList;
  static eng::Event onClickHammer;
  static eng::Event onClickRocketH;
  static eng::Event onClickRocketV;
  static eng::Event onClickFreeze;

  eng::Animator* animPause = nullptr;
  eng::ui::Image* imgSound = nullptr;
  eng::ui::Image* imgVibe = nullptr;
  eng::Node* effectHammerButton = nullptr;
  eng::Node* effectRocketHButton = nullptr;
  eng::Node* effectRocketVButton = nullptr;
  eng::ui::Text* txtHammerCount = nullptr;
  eng::ui::Text* txtRocketHCount = nullptr;
  eng::ui::Text* txtRocketVCount = nullptr;
  eng::ui::Text* txtFreezeCount = nullptr;
  eng::ui::Image* imgHammerCountParent = nullptr;
  eng::ui::Image* imgRocketHCountParent = nullptr;
  eng::ui::Image* imgRocketVCountParent = nullptr;
  eng::ui::Image* imgFreezeCountParent = nullptr;
  PiggyBank* piggyBank = nullptr;

  // Buttons (named as their handlers).
  eng::ui::Button* btnHammer = nullptr;
  eng::ui::Button* btnRocketH = nullptr;
  eng::ui::Button* btnRocketV = nullptr;
  eng::ui::Button* btnFreeze = nullptr;
  eng::ui::Button* btnShop = nullptr;
  eng::ui::Button* btnPause = nullptr;
  eng::ui::Button* btnSound = nullptr;
  eng::ui::Button* btnVibe = nullptr;
  eng::ui::Button* btnStageList = nullptr;

  // The hint panels of the item modes (each with its "btnClose") and the freeze clock; the game
  // scene shows and hides them.
  eng::Node* popupHammer = nullptr;
  eng::Node* popupRocketH = nullptr;
  eng::Node* popupRocketV = nullptr;
  FreezeClock* freezeClock = nullptr;

  // Where the pause panel opens (the scene's popup layer); found as "Popups" when not set.
  eng::Node* popupLayer = nullptr;
  // The pause panel while it is open.
  PausePopup* PausePanel() const;

  void RefreshItemCount();
  void OnClickSound();
  void OnClickVibe();
  void OnClickRestart();
  void OnClickExitGame();
  void OnClickPause() { onClickPause.Raise(); }
  void OnClickPauseClose() { onClickPauseClose.Raise(); }
  void OnClickStageList() { onClickStageList.Raise(); }
  void OnClickHammer() { onClickHammer.Raise(); }
  void OnClickRocketH() { onClickRocketH.Raise(); }
  void OnClickRocketV() { onClickRocketV.Raise(); }
  void OnClickFreeze() { onClickFreeze.Raise(); }

  // Shows or hides an item's hint panel together with its button highlight.
  void SetItemMode(ItemType item, bool active);
  eng::Node* HintPanel(ItemType item) const;
  eng::Node* Highlight(ItemType item) const;
  eng::ui::Text* CountText(ItemType item) const;
  eng::ui::Image* CountBadge(ItemType item) const;

 protected:
  void OnCreated() override;
  void OnAnimationEvent(const std::string& event) override;

 private:
  eng::ui::Button* AddItemButton(ItemType item, float x);
  eng::Node* AddHintPanel(ItemType item);
  void RefreshSwitches();
  void OpenPausePanel();
  void ClosePausePanel();
  eng::NodeRef<PausePopup> pausePanel_;
};
