#pragma once
// The item shop: the four items for coins (the price rule covers any quantity, with a discount on
// twelve), one item or 100 coins for a rewarded video. Purchases are written to the player data
// at once, so closing early never loses one. Closing plays "Popup - Item Shop Close", whose last
// frame closes the popup (the opener's onClose then refreshes its own displays).
#include <memory>
#include <string>
#include <vector>

#include "engine/animator.h"
#include "engine/node.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "play_field/ItemType.h"
#include "shell/LumPopup.h"

class ShopPopup : public LumPopup {
 public:
  static constexpr const char* kCloseState = "Popup - Item Shop Close";
  static constexpr int kRewardCoin = 100;
  // The quantities of the buy buttons: one on each item row, twelve under "show more".
  static constexpr int kSmallPack = 1;
  static constexpr int kBigPack = 12;

  ShopPopup();
  // The POPUP_SHOP layout.
  static std::unique_ptr<ShopPopup> BuildTemplate();

  // Coins for `value` items: 100 (hammer) or 200 (others) each, and 1000 / 2000 for twelve.
  static int PriceOf(ItemType item, int value);

  eng::Animator* animator = nullptr;
  std::vector<eng::Node*> hiddens;
  eng::ui::Button* objShowMore = nullptr;
  eng::ui::Text* txtCoin = nullptr;
  eng::Node* iconCoin = nullptr;
  eng::Node* iconRewardCoin = nullptr;
  eng::ui::Button* objRewardAds = nullptr;
  eng::ui::Text* txtHammerCount = nullptr;
  eng::ui::Text* txtRocketHCount = nullptr;
  eng::ui::Text* txtRocketVCount = nullptr;
  eng::ui::Text* txtFreezeCount = nullptr;

  void OnClickBuyHammer(int value) { Buy(ItemType::Hammer, value); }
  void OnClickBuyRocketH(int value) { Buy(ItemType::RocketH, value); }
  void OnClickBuyRocketV(int value) { Buy(ItemType::RocketV, value); }
  void OnClickBuyFreeze(int value) { Buy(ItemType::Freeze, value); }
  void OnClickHammerAds() { ItemForVideo(ItemType::Hammer); }
  void OnClickRocketHAds() { ItemForVideo(ItemType::RocketH); }
  void OnClickRocketVAds() { ItemForVideo(ItemType::RocketV); }
  void OnClickFreezeAds() { ItemForVideo(ItemType::Freeze); }
  void OnClickRewardCoin();
  void OnClickMore();
  void OnClickClose();
  void OnBackButtonPressed() override { OnClickClose(); }

 protected:
  void OnCreated() override;

 private:
  void Buy(ItemType item, int value);
  void ItemForVideo(ItemType item);
  void ShowStock(ItemType item, bool punch);
  eng::ui::Text* CountText(ItemType item) const;
  // The busy indicator with its backdrop, hidden again one second later.
  static void ShowBusyForOneSecond();
  void AddItemRow(eng::Node* panel, ItemType item, float y);
  void AddBigPack(eng::Node* group, ItemType item, eng::Vec2 position);
};
