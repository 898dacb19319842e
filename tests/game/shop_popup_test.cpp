// The item shop: coin purchases by the price rule, the item and coin videos, show more, closing.
#include "player/ShopPopup.h"

#include <climits>

#include "engine/ui/button.h"
#include "items_fixture.h"
#include "play_field/ItemKit.h"
#include "shell/Indicator.h"

namespace {

// Buys items and watches videos in the shop popup, then compares the stored coins and stock with
// the counters on the popup and with the logged events. Open creates the shop in the fixture's
// layer, CountOf finds an item's counter by its node name, and Seconds gives videos and counters
// time to finish. Balance, stock and ad mode outlive a shop, so a case sets them before it opens
// one, and loops close their shop before the next round.
class ShopPopupTest : public ItemsFixture {
 protected:
  ShopPopup* Open() {
    ShopPopup* shop = LumPopup::Create<ShopPopup>(TemplatePool::POPUP_SHOP, layer);
    EXPECT_NE(shop, nullptr);
    Frames(1);
    return shop;
  }
  // Node names are built from the item's name, "txt" + "Hammer" + "Count" for example. The result
  // is null if the layout has no such text, so a renamed node breaks the tests that use it.
  static eng::ui::Text* CountOf(ShopPopup* shop, ItemType item) {
    return dynamic_cast<eng::ui::Text*>(shop->FindByName(std::string("txt") + ItemKit::Name(item) + "Count"));
  }
};

TEST_F(ShopPopupTest, PriceRuleDiscountsTwelveOnly) {
  struct Case { ItemType item; int value; int price; };
  // A hammer costs 100, a rocket or freeze 200. Exactly twelve are charged as ten, so 12 hammers
  // cost 1000 instead of 1200, while 13 freezes are back at the full 13 * 200 = 2600.
  const Case cases[] = {
      {ItemType::Hammer, 1, 100},   {ItemType::Hammer, 3, 300},   {ItemType::Hammer, 12, 1000},
      {ItemType::RocketH, 1, 200},  {ItemType::RocketV, 5, 1000}, {ItemType::RocketV, 12, 2000},
      {ItemType::Freeze, 12, 2000}, {ItemType::Freeze, 13, 2600},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShopPopup::PriceOf(c.item, c.value), c.price) << ItemKit::Name(c.item) << " x" << c.value;
  }
}

TEST_F(ShopPopupTest, BuyingSpendsOnlyWhenTheCoinsSuffice) {
  struct Case { int coins; ItemType item; int value; bool bought; int coinsAfter; };
  // The rows sit at the edge of the rule: 200 coins just pay for one freeze and leave 0, 199 do
  // not. Twelve rockets cost 2000, so 1199 coins buy none, not a smaller number.
  const Case cases[] = {
      {1199, ItemType::Hammer, 12, true, 199},
      {1199, ItemType::RocketH, 12, false, 1199},
      {200, ItemType::Freeze, 1, true, 0},
      {199, ItemType::Freeze, 1, false, 199},
      {2000, ItemType::RocketV, 12, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.coins) + " coins, " + ItemKit::Name(c.item) + " x" + std::to_string(c.value));
    GameData::Instance()->SetCoin(c.coins);
    for (ItemType item : ItemKit::kAll) ItemKit::Set(item, 3);
    ShopPopup* shop = Open();
    // Takes out the events of earlier rows and of the opening, so the check below sees this
    // purchase alone.
    Events();
    // Through the layout's own buttons (the twelve-packs sit under "show more").
    shop->OnClickMore();
    // The pack size is part of the button's name, as in "btnBuyHammer_12", so a row's value must
    // be a pack that the shop offers.
    auto* button = dynamic_cast<eng::ui::Button*>(
        shop->FindByName(std::string("btnBuy") + ItemKit::Name(c.item) + "_" + std::to_string(c.value)));
    ASSERT_NE(button, nullptr);
    button->Click();
    Seconds(0.5f);

    EXPECT_EQ(GameData::Instance()->Coin(), c.coinsAfter);
    const int stock = c.bought ? 3 + c.value : 3;
    EXPECT_EQ(ItemKit::Get(c.item), stock);
    // The popup's own counters must agree with the store after half a second, for a refused
    // purchase as well.
    EXPECT_EQ(CountOf(shop, c.item)->GetText(), std::to_string(stock));
    EXPECT_EQ(shop->txtCoin->GetText(), std::to_string(c.coinsAfter));
    const auto events = Events();
    const std::string coinEvent = std::string("Coin_") + ItemKit::Name(c.item) + "_" + std::to_string(c.value);
    EXPECT_EQ(Has(events, coinEvent), c.bought);
    if (!c.bought) {
      // Looks for the prefix, so a refused purchase may not log a coin event for some other item
      // or size either.
      EXPECT_FALSE(StartsWithAny(events, "Coin_"));
    }
    shop->Close();
    Frames(1);
  }
}

// A balance or stock at the int limit stays there: a purchase, an item video and the coin video
// never wrap it to a negative number that the store keeps as 0.
TEST_F(ShopPopupTest, StocksAndCoinsAtTheIntLimitStayThere) {
  struct Case {
    const char* button;
    int coins, hammers;
    int coinsAfter, hammersAfter;
  };
  // Row one pays the full 1000 coins though only 5 of the 12 hammers fit below the limit. In row
  // two the stock is full before the video. In row three 48 of the 100 coins fit. A plain int
  // addition would overflow here, which C++ leaves undefined.
  const Case cases[] = {
      {"btnBuyHammer_12", INT_MAX, INT_MAX - 5, INT_MAX - 1000, INT_MAX},
      {"btnHammerAds", 500, INT_MAX, 500, INT_MAX},
      {"objRewardAds", INT_MAX - 48, 3, INT_MAX, 3},
  };
  AdsReady("reward");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    GameData::Instance()->SetCoin(c.coins);
    ItemKit::Set(ItemType::Hammer, c.hammers);
    ShopPopup* shop = Open();
    shop->OnClickMore();
    auto* button = dynamic_cast<eng::ui::Button*>(shop->FindByName(c.button));
    ASSERT_NE(button, nullptr);
    button->Click();
    Seconds(2.0f);
    EXPECT_EQ(GameData::Instance()->Coin(), c.coinsAfter);
    EXPECT_EQ(ItemKit::Get(ItemType::Hammer), c.hammersAfter);
    shop->Close();
    Frames(1);
  }
}

TEST_F(ShopPopupTest, ShowMoreRevealsTheHiddenRowsAndHidesItself) {
  ShopPopup* shop = Open();
  // With an empty list both loops below would pass without checking a row.
  ASSERT_FALSE(shop->hiddens.empty());
  for (eng::Node* row : shop->hiddens) EXPECT_FALSE(row->ActiveSelf());
  shop->OnClickMore();
  for (eng::Node* row : shop->hiddens) EXPECT_TRUE(row->ActiveSelf());
  EXPECT_FALSE(shop->objShowMore->ActiveSelf());
}

TEST_F(ShopPopupTest, EachItemVideoGrantsOneItemOnlyWhenWatchedToTheEnd) {
  struct Case { ItemType item; const char* placement; const char* reward; };
  const Case cases[] = {
      {ItemType::Hammer, "Item_Hammer", "Reward_Hammer"},
      {ItemType::RocketH, "Item_RocketH", "Reward_RocketH"},
      {ItemType::RocketV, "Item_RocketV", "Reward_RocketV"},
      {ItemType::Freeze, "Item_Freeze", "Reward_Freeze"},
  };
  // The paying mode comes first, so a reward event or busy indicator left over from it would fail
  // the unpaid rounds.
  for (const char* mode : {"reward", "close-early", "not-ready"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(mode) + " " + c.placement);
      AdsManager* ads = AdsReady(mode);
      // Set anew in each round: 3 then means that this video paid one item, whatever earlier
      // rounds did.
      ItemKit::Set(c.item, 2);
      ShopPopup* shop = Open();
      Events();
      auto* button = dynamic_cast<eng::ui::Button*>(shop->FindByName(std::string("btn") + ItemKit::Name(c.item) + "Ads"));
      ASSERT_NE(button, nullptr);
      button->Click();
      // Without a video the close continuation runs at once and hides the indicator again.
      EXPECT_EQ(Indicator::Instance()->IsBusy(), std::string(mode) != "not-ready");
      Seconds(1.5f);

      // Compared as std::string, because == on two char pointers would compare addresses.
      const bool paid = std::string(mode) == "reward";
      EXPECT_EQ(ItemKit::Get(c.item), paid ? 3 : 2);
      EXPECT_EQ(CountOf(shop, c.item)->GetText(), paid ? "3" : "2");
      EXPECT_EQ(Has(Events(), c.reward), paid);
      EXPECT_FALSE(Indicator::Instance()->IsBusy());
      // Asked only after a paid video: without one the list of shows may be empty, and back() on
      // an empty list is undefined.
      if (paid) {
        EXPECT_EQ(ads->StandIn()->Calls().shows.back(), c.placement);
      }
      EXPECT_TRUE(button->ActiveInHierarchy());  // the player may watch again
      shop->Close();
      Frames(1);
    }
  }
}

TEST_F(ShopPopupTest, CoinVideoPaysOnceAndItsButtonReturnsInTheNextShop) {
  AdsManager* ads = AdsReady("reward");
  GameData::Instance()->SetCoin(40);
  ShopPopup* shop = Open();
  Events();
  shop->OnClickRewardCoin();
  // Long enough for the video to pay, yet short of the second after which the counter moves, so
  // store and display can be seen apart: 140 against 40.
  Frames(10);
  EXPECT_EQ(GameData::Instance()->Coin(), 140);
  EXPECT_FALSE(shop->objRewardAds->ActiveSelf());
  EXPECT_TRUE(Has(Events(), "Reward_ShopCoin"));
  EXPECT_EQ(ads->StandIn()->Calls().shows.back(), "Shop_Coin");
  EXPECT_EQ(shop->txtCoin->GetText(), "40");  // the counter moves one second later
  Seconds(1.5f);
  EXPECT_EQ(shop->txtCoin->GetText(), "140");
  Seconds(2.5f);  // the ten flights have landed and gone
  EXPECT_EQ(shop->FindByName("EffectCoinFly"), nullptr);

  shop->OnClickClose();
  Seconds(0.5f);
  EXPECT_TRUE(shop == nullptr || LumPopup::GetPopupCount() == 0);
  // The hidden button belongs to the one popup, not to the store, so a new shop offers the video
  // again.
  ShopPopup* again = Open();
  EXPECT_TRUE(again->objRewardAds->ActiveSelf());
}

TEST_F(ShopPopupTest, CoinVideoClosedEarlyPaysNothingAndKeepsTheButton) {
  AdsReady("close-early");
  GameData::Instance()->SetCoin(40);
  ShopPopup* shop = Open();
  Events();
  shop->OnClickRewardCoin();
  Seconds(1.5f);
  EXPECT_EQ(GameData::Instance()->Coin(), 40);
  // The button goes away only with a payment; here the player may try again.
  EXPECT_TRUE(shop->objRewardAds->ActiveSelf());
  EXPECT_FALSE(Has(Events(), "Reward_ShopCoin"));
  EXPECT_FALSE(Indicator::Instance()->IsBusy());
}

TEST_F(ShopPopupTest, CloseAndBackKeyPlayTheClosingAnimationThenCloseOnce) {
  // Both ways out must behave alike: the animation starts first and onClose runs when it has
  // ended.
  for (bool backKey : {false, true}) {
    SCOPED_TRACE(backKey ? "back key" : "close button");
    ShopPopup* shop = Open();
    int closes = 0;
    // Counts the calls rather than setting a flag, so a second close caused by the extra tap would
    // show.
    shop->onClose = [&closes] { ++closes; };
    if (backKey) {
      LumPopup::BackButtonPressed();
    } else {
      dynamic_cast<eng::ui::Button*>(shop->FindByName("btnClose"))->Click();
    }
    EXPECT_TRUE(shop->animator->IsPlaying(ShopPopup::kCloseState));
    EXPECT_EQ(closes, 0);
    shop->OnClickClose();  // a second tap while closing changes nothing
    Seconds(0.5f);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(LumPopup::GetPopupCount(), 0);
  }
}

}  // namespace
